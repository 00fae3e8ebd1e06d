// A host that exits with its plug-in instances still open, as some hosts' plug-in scanners do:
// it loads each plug-in library named on its command line, opens an instance of each, resumes it
// and calls exit() without closing any. What the instances leave behind stays reachable from
// here, so that only what the plug-ins themselves do at the process's end is seen.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "VstHost.h"

namespace {

// Never freed: the process ends with these open.
std::vector<trelmon::vsthost::PluginLibrary*>* gLibraries = nullptr;
std::vector<trelmon::vsthost::HostedPlugin*>* gInstances = nullptr;

}  // namespace

int main(int argc, char** argv) {
    gLibraries = new std::vector<trelmon::vsthost::PluginLibrary*>();
    gInstances = new std::vector<trelmon::vsthost::HostedPlugin*>();
    for (int i = 1; i < argc; ++i) {
        auto* library = new trelmon::vsthost::PluginLibrary();
        gLibraries->push_back(library);
        if (!library->load(argv[i])) {
            std::fprintf(stderr, "exit host: cannot load %s: %s\n", argv[i], library->error().c_str());
            return 2;
        }
        library->keepUntilProcessEnds();
        trelmon::vsthost::HostedPlugin* instance = trelmon::vsthost::HostedPlugin::create(*library).release();
        if (!instance) {
            std::fprintf(stderr, "exit host: %s made no instance\n", argv[i]);
            return 3;
        }
        gInstances->push_back(instance);
        instance->dispatch(effMainsChanged, 0, 1);
    }
    std::exit(0);
}

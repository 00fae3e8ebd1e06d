// trelmon-vsthost: loads each plug-in library given on the command line the way a VST 2 host
// does, and prints what a host sees of it.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ToolArguments.h"
#include "ToolInstallation.h"
#include "VstHost.h"

namespace trelmon {

namespace {

// Printed for the help option and passed to tools::refuse whenever the arguments are rejected.
constexpr char kUsage[] =
    "usage: trelmon-vsthost <plug-in library>...\n"
    "  Loads each library as a VST 2 host does, prints what a host sees of it (names, id, category,\n"
    "  flags, answers) and plays a note through it. The plug-ins start only when the registry names\n"
    "  an installation, and then use that installation's preset store.\n";

// Each string is passed to canDo in this order, and the answer is printed as a long on its own
// line.
const char* const kProbeCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames",
                                          "1in2out", "sendVstEvents", "receiveVstTimeInfo"};

struct FlagName {
    VstInt32 flag;
    const char* name;
};

// Only the flags listed here are printed, in this order, so a bit set in effect->flags but missing
// from this table shows nothing.
constexpr FlagName kFlagNames[] = {
    {effFlagsHasEditor, "has editor"},      {effFlagsHasClip, "has clip"},
    {effFlagsHasVu, "has VU"},              {effFlagsCanMono, "can mono"},
    {effFlagsCanReplacing, "can replacing"}, {effFlagsProgramChunks, "program chunks"},
    {effFlagsIsSynth, "is synth"},          {effFlagsNoSoundInStop, "no sound in stop"},
};

// The id's four bytes as text: a byte that is no printable character as an escape ("\x00"), and a
// backslash doubled, so that the text reads back to the same four bytes.
std::string fourCharacters(VstInt32 id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // The shifts 24, 16, 8 and 0 read the id from its most significant byte first, so 0x41424344
    // becomes "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = (static_cast<std::uint32_t>(id) >> shift) & 0xFFu;
        // A backslash (92) lies inside the printable range, so it has to be tested first or it
        // would be copied unescaped.
        if (byte == '\\') text += "\\\\";
        else if (byte >= 32 && byte < 127) text += static_cast<char>(byte);
        else text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
    return text;
}

// Returns 1 when the library cannot be loaded or will not create an instance, and 0 otherwise, so
// main can add the results into a failure count.
int describe(const std::string& path) {
    std::printf("== %s\n", path.c_str());
    vsthost::PluginLibrary library;
    if (!library.load(path)) {
        std::printf("   cannot load: %s\n", library.error().c_str());
        return 1;
    }
    library.keepUntilProcessEnds();
    std::printf("   exports VSTPluginMain and main: %s\n", library.exportsBothEntries() ? "yes" : "no");
    auto plugin = vsthost::HostedPlugin::create(library);
    // A false result from create means the plug-in gave no instance, and nothing more is asked of
    // it.
    if (!plugin) {
        std::printf("   the plug-in refused to create an instance\n");
        // Flushed so that the report printed so far is written out before explainRefusal runs.
        std::fflush(stdout);
        tools::explainRefusal("trelmon-vsthost");
        return 1;
    }
    AEffect* effect = plugin->effect();
    std::printf("   effect name     : %s\n", plugin->text(effGetEffectName).c_str());
    std::printf("   product         : %s\n", plugin->text(effGetProductString).c_str());
    std::printf("   vendor          : %s (version %ld)\n", plugin->text(effGetVendorString).c_str(),
                static_cast<long>(plugin->dispatch(effGetVendorVersion)));
    std::printf("   unique id       : 0x%08X '%s'\n", static_cast<unsigned>(effect->uniqueID),
                fourCharacters(effect->uniqueID).c_str());
    std::printf("   VST version     : %ld\n", static_cast<long>(plugin->dispatch(effGetVstVersion)));
    std::printf("   category        : %ld\n", static_cast<long>(plugin->dispatch(effGetPlugCategory)));
    std::printf("   programs        : %d, parameters: %d\n", effect->numPrograms, effect->numParams);
    std::printf("   inputs, outputs : %d, %d\n", effect->numInputs, effect->numOutputs);
    std::printf("   flags           :");
    for (const FlagName& f : kFlagNames)
        if (effect->flags & f.flag) std::printf(" [%s]", f.name);
    std::printf("\n");
    for (const char* capability : kProbeCapabilities)
        std::printf("   canDo %-19s: %ld\n", capability, static_cast<long>(plugin->canDo(capability)));

    // The sample rate and block size are set before effMainsChanged with value 1 switches the
    // plug-in on, and the 512 matches the buffers processReplacing fills below.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin->dispatch(effSetBlockSize, 0, 512);
    plugin->dispatch(effMainsChanged, 0, 1);
    std::vector<float> left(512), right(512), input(512);
    float* outputs[2] = {left.data(), right.data()};
    // Both input channels point at the same buffer, which the vector constructor fills with zeros.
    float* inputs[2] = {input.data(), input.data()};
    // Status 0x90 is a note-on on MIDI channel 1 for note 69 at velocity 100, and 0x80 below is
    // the matching note-off.
    plugin->sendMidi({{0, 0x90, 69, 100}});
    plugin->processReplacing(inputs, outputs, 512);
    plugin->sendMidi({{0, 0x80, 69, 0}});
    plugin->processReplacing(inputs, outputs, 512);
    std::printf("   processed two blocks of 512 frames with a note on and off\n");
    // The plug-in is switched off with effMainsChanged value 0 before close.
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin->close();
    return 0;
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    std::vector<std::string> libraries;
    // A help argument returns at once, even after libraries are listed, and any argument starting
    // with "-" is refused, so a path beginning with a dash cannot be given.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (tools::isHelp(argument)) return tools::printHelp(kUsage);
        if (argument.starts_with("-")) return tools::refuse("trelmon-vsthost", "unknown option " + argument, kUsage);
        libraries.push_back(argument);
    }
    if (libraries.empty()) return tools::refuse("trelmon-vsthost", "no plug-in library given", kUsage);
    int failures = 0;
    // Every library is described even after an earlier one fails, and the exit status is 1 if any
    // of them failed.
    for (const std::string& library : libraries) failures += describe(library);
    return failures == 0 ? 0 : 1;
}

/*
 * Keeps one process-wide preset tree and a count of the instances holding it: the first join makes
 * it, the last leave deletes it.
 */
#include "SharedPresetTree.h"

#include <new>

#include "PresetStoreConfig.h"
#include "PresetTree.h"

namespace trelmon {

namespace {

trelmon::PresetTree* gTree = nullptr;
int gTreeInstances = 0;

}  // namespace

PresetTree* joinSharedPresetTree() {
    if (!gTree) {
        gTree = new (std::nothrow) trelmon::PresetTree(trelmon::PresetStoreConfig::processWide());
        // A failed allocation returns before counting, so nothing has joined.
        if (!gTree) return nullptr;
    }
    ++gTreeInstances;
    return gTree;
}

void leaveSharedPresetTree() {
    if (--gTreeInstances > 0) return;
    gTree->clearLists();
    delete gTree;
    gTree = nullptr;
}

}  // namespace trelmon

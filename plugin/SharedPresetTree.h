// The preset tree that every instance of this plug-in library in the process shares: the first
// instance to join makes it, the last to leave deletes it. The tree uses the process-wide store
// configuration, which holds the same names as every instance's and outlives them all, so the
// instance that made the tree may go first. Each instance joins once and leaves once, with the
// store lock held (presets::StoreGuard), which guards the tree pointer and the count.
#pragma once

namespace trelmon {

class PresetTree;

// The shared tree, made when no instance holds it; null when it cannot be made (nothing joined).
PresetTree* joinSharedPresetTree();
// After the last instance leaves, the tree's lists are cleared and the tree is deleted.
void leaveSharedPresetTree();

}  // namespace trelmon

// Told by the preset tree whenever its lists change. Implemented by the plug-in object and by
// the editor's toolbar.
#pragma once

namespace trelmon {

class PresetTreeListener {
public:
    virtual ~PresetTreeListener() = default;
    virtual void banksChanged() = 0;
    virtual void subBanksChanged() = 0;
    virtual void presetsChanged() = 0;
};

}  // namespace trelmon

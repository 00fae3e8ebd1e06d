// Everything the editor needs of its plug-in object beyond VstInstInterface: the preset session,
// the host predicates, the editor origin, the editor's registry settings, the read-outs of the
// toolbar and the curve editors, and the preset store's periodic reload check. Header only: the
// editor library links none of the plug-in's code, and the plug-in links the editor.
#pragma once

#include <cstdint>

namespace trelmon {

class PresetSession;
class VstInstInterface;

// The editor's DWORD settings in the registry: "skin", "height" and "page".
enum class EditorSetting { Skin, Height, Page };

class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual VstInstInterface& instrument() = 0;
    virtual PresetSession& presetSession() = 0;

    virtual bool isHostFXpansion() = 0;
    virtual bool isHostImageLine() = 0;
    // Where the editor's content starts in the host's window.
    virtual void getEditorOrigin(int& x, int& y) const = 0;

    // true when the value was read; value is left alone otherwise.
    virtual bool readEditorSetting(EditorSetting setting, std::uint32_t& value) = 0;
    // A refused write is not reported.
    virtual void writeEditorSetting(EditorSetting setting, std::uint32_t value) = 0;
    // The shared preset tree reloads when another process changed the store.
    virtual void reloadPresetTreeIfModified() = 0;
    // The plug-in's own share of the editor's idle pass.
    virtual void idle() = 0;

    // Read and clear whether MIDI arrived since the last call.
    virtual int takeMidiActivity() = 0;
    virtual int getCurveLength() const = 0;
    virtual void getCurve(int k, float* points) const = 0;
    virtual void setCurve(int k, const float* points) = 0;
    virtual float getTrackingInput(int k) = 0;
    virtual bool isTrackingInUse(int k) = 0;
};

}  // namespace trelmon

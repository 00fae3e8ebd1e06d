// The plug-in's editor object. It lives as long as the plug-in object and is told of every
// parameter change, played note and preset display change. The editor window, its panels and
// its toolkit plug in here; until then the object opens no window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "AEffEditor.h"

class AudioEffectX;

class TrelmonvEditor : public AEffEditor {
public:
    // Registers itself as the plug-in's editor, which raises the has-editor flag.
    explicit TrelmonvEditor(AudioEffectX* effect);
    ~TrelmonvEditor() override = default;

    // A parameter changed (any thread); the value is stored for the next paint.
    void setParameter(int id, float value);
    // Keys of the on-screen keyboard, lit from the audio thread without allocation.
    void displayNoteOn(int note);
    void displayNoteOff(int note);
    bool isNoteLit(int note) const;
    // The preset names changed (a load or a selection).
    void refreshPresetDisplay();
    // The MIDI channel a restored chunk brought.
    void setMidiChannel(int channel);

    bool open(void* parentWindow) override;

    // What the editor was told last, for its panels (and for tests).
    int lastParameterId() const { return lastParameterId_.load(std::memory_order_relaxed); }
    float lastParameterValue() const { return lastParameterValue_.load(std::memory_order_relaxed); }
    int parameterChanges() const { return parameterChanges_.load(std::memory_order_relaxed); }
    int presetDisplayRefreshes() const { return presetRefreshes_.load(std::memory_order_relaxed); }
    int midiChannel() const { return midiChannel_.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<std::uint8_t>, 128> litNotes_{};
    std::atomic<int> lastParameterId_{-1};
    std::atomic<float> lastParameterValue_{0.0f};
    std::atomic<int> parameterChanges_{0};
    std::atomic<int> presetRefreshes_{0};
    std::atomic<int> midiChannel_{0};
};

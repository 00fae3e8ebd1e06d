// The output devices on ALSA PCM. Every PCM that can play is listed by its ALSA name, with ALSA's
// "default" first as a device of its own (it is the one that reaches a sound server). The looping
// buffer is played by a thread of its own that hands the frames at the play cursor to ALSA a
// period at a time, and keeps to the sample clock even on a device that takes frames faster (such
// as "null").
#pragma once

#include "OutputDevice.h"

namespace trelmon::paudio {

// One entry of ALSA's device hints; ioid is empty for a device that both plays and records.
struct AlsaDeviceHint {
    std::string name;
    std::string description;
    std::string ioid;
};

// The device list made from ALSA's hints: "default" first (with its hint's description when ALSA
// lists it), then every hint that can play, at most kMaxOutputDevices in all. Descriptions carry
// the ALSA name, as ALSA gives the same description to several names of one card.
std::vector<OutputDeviceInfo> makeOutputDeviceList(const std::vector<AlsaDeviceHint>& hints);

OutputSystem& alsaOutputSystem();

}  // namespace trelmon::paudio

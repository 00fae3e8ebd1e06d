// The host's two audio protocols as the application opens them: "Direct X" on the system's output
// devices (ALSA PCM) at index 0 and "Asio" on the installed driver libraries at index 1.
#pragma once

#include <memory>
#include <vector>

#include "AudioManager.h"

namespace trelmon::standalone {

// Built with audio as their owner, for Audio::openProtocols; mainWindow goes to the drivers.
std::vector<std::unique_ptr<AudioManager>> makeAudioProtocols(Audio& audio, void* mainWindow);

}  // namespace trelmon::standalone

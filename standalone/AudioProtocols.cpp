/*
 * Builds the protocol list in its fixed order: Direct X, then Asio.
 */
#include "AudioProtocols.h"

#include "AlsaOutput.h"
#include "AsioManager.h"
#include "DXManager.h"

namespace trelmon::standalone {

std::vector<std::unique_ptr<AudioManager>> makeAudioProtocols(Audio& audio, void* mainWindow) {
    std::vector<std::unique_ptr<AudioManager>> protocols;
    // Direct X runs on the shared ALSA output system with the default timer tick.
    protocols.push_back(std::make_unique<DXManager>(audio, paudio::alsaOutputSystem()));
    protocols.push_back(std::make_unique<AsioManager>(audio, mainWindow));
    return protocols;
}

}  // namespace trelmon::standalone

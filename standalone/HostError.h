// The standalone host's status codes: 0 for success, a negative code grouped by area otherwise.
// The preferences dialog and the instrument windows show them, so the numbers are fixed.
#pragma once

namespace trelmon::standalone {

enum HostError : int {
    errNone = 0,

    // Instrument plug-ins.
    errPluginLoadFailed = -101,
    errNoPlugin = -102,
    errPluginCreateFailed = -104,

    // The output-device protocol ("Direct X").
    errDirectSoundCreate = -201,
    errPrimaryBuffer = -202,
    errSecondaryBuffer = -203,
    errTimer = -204,
    errNoBuffer = -205,
    errCooperativeLevel = -206,

    // The low-latency driver protocol ("Asio").
    errNoAsioDriver = -301,
    errAsioNotPresent = -302,
    errAsioOpenFailed = -303,
    errAsioNotLoaded = -304,
    errAsioHardware = -305,
    errAsioInvalidParameter = -306,
    errAsioInvalidMode = -307,
    errAsioNoClock = -308,
    errAsioNoMemory = -309,
    errAsioNotAdvancing = -310,
    errAsioOther = -311,
    errAsioNotPrepared = -312,
    errSampleRateUnsupported = -350,

    // MIDI inputs.
    errMidiNoBuffer = -401,
    errMidiOpen = -402,
    errMidiStart = -403,
};

}  // namespace trelmon::standalone

#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds and installs the instrument, then runs
# the main job: the project's VST 2 host loads both installed plug-ins and prints what it sees,
# and the installed instrument plays a phrase with a factory preset into a WAV file. When a display
# is there, the installed standalone program "Trelmon V" then starts (scripts/start-standalone.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTRELMON_BUILD_TESTS=OFF -DTRELMON_BUILD_BENCHMARKS=OFF
cmake --build build-release -j"$(nproc)"
cmake --install build-release

# The installation folder, as the instrument finds it: "installdir" in the registry layer.
install_dir=$(./build-release/platform/registry/mervane-registry get-string HKLM 'Software\Mervane\trelmon v' installdir)
./build-release/tools/trelmon-vsthost "$install_dir/Trelmon V.so" "$install_dir/Trelmonv Efx.so"
# Factory bank (0), sub-bank Keys (3), preset Electric_Piano (2), chosen with bank select and
# program change; the tool prints where it wrote the file and which preset played.
./build-release/tools/trelmon-render --bank 0 --sub-bank 3 --program 2 "$install_dir/Trelmon V.so" "$PWD/trelmon-phrase.wav"

# The standalone program runs on its own, apart from this script; when it cannot start (a display
# it cannot open), its message shows and this script ends with its exit status.
if [ -n "${DISPLAY:-}" ]; then
  ./scripts/start-standalone.sh "$install_dir/Trelmon V"
fi

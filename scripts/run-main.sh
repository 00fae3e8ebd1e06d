#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds and installs the instrument, then runs
# the main job: the project's VST 2 host loads both installed plug-ins and prints what it sees,
# and the instrument plays a phrase into a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTRELMON_BUILD_TESTS=OFF -DTRELMON_BUILD_BENCHMARKS=OFF
cmake --build build-release -j"$(nproc)"
cmake --install build-release

install_dir=$(cmake -L -N build-release | sed -n 's/^TRELMON_INSTALL_DIR:PATH=//p')
./build-release/tools/trelmon-vsthost "$install_dir/Trelmon V.so" "$install_dir/Trelmonv Efx.so"
./build-release/tools/trelmon-render --voice-patch "$install_dir/Trelmon V.so" "$PWD/trelmon-phrase.wav"

#!/usr/bin/env bash
# Runs our instrument and the Debian package amsynth's VST 2 instrument through the project's
# VST 2 host in one run, and prints each one's cost per frame and the ratio.
#
#   bench/compare-with-peer.sh [--jobs N] [benchmark options, e.g. --benchmark_filter=full_patch_32]
# --jobs sets the build's parallel jobs (default: every core); on a shared machine pass a few.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ "${1:-}" = --jobs ]; then
  jobs=${2:?--jobs needs a count}
  shift 2
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ! -f /usr/lib/vst/amsynth_vst.so ]; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends amsynth
fi
# Our instrument runs from an installation of its own: a scratch home, registry and install folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" MERVANE_REGISTRY="$scratch/registry"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTRELMON_BUILD_TESTS=OFF \
      -DTRELMON_INSTALL_DIR="$scratch/install"
cmake --build build-bench -j"$jobs"
cmake --install build-bench > /dev/null

./build-bench/bench/bench_peer "$scratch/install/Trelmon V.so" /usr/lib/vst/amsynth_vst.so \
  --benchmark_min_time=1 --benchmark_repetitions=5 "$@"

#!/usr/bin/env bash
# Builds the instrument at two commits, installs each into a scratch installation of its own,
# renders every factory preset and the full patch with each, and compares the renderings
# (trelmon-soundcheck). Exits non-zero when any sound differs beyond the tolerances.
#
#   tools/soundcheck/compare-builds.sh <before commit> [<after commit, default HEAD>] [--seconds S]
set -euo pipefail
cd "$(dirname "$0")/../.."

before=${1:?usage: $0 <before commit> [<after commit>] [--seconds S]}
after=${2:-HEAD}
seconds=${4:-5}
jobs=${SOUNDCHECK_JOBS:-3}

scratch=$(mktemp -d)
cleanup() {
  git worktree remove --force "$scratch/src-before" 2>/dev/null || true
  git worktree remove --force "$scratch/src-after" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# The tool itself comes from this checkout; only the instrument comes from each commit.
cmake -S . -B build-soundcheck -DCMAKE_BUILD_TYPE=Release -DTRELMON_BUILD_TESTS=OFF \
      -DTRELMON_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-soundcheck -j"$jobs" --target trelmon-soundcheck > /dev/null
tool=$PWD/build-soundcheck/tools/trelmon-soundcheck

for side in before after; do
  commit=$before
  [ "$side" = after ] && commit=$after
  git worktree add --detach "$scratch/src-$side" "$commit" > /dev/null
  home="$scratch/home-$side"
  mkdir -p "$home"
  (
    export HOME="$home" MERVANE_REGISTRY="$home/registry"
    cmake -S "$scratch/src-$side" -B "$scratch/build-$side" -DCMAKE_BUILD_TYPE=Release \
          -DTRELMON_BUILD_TESTS=OFF -DTRELMON_BUILD_BENCHMARKS=OFF \
          -DTRELMON_INSTALL_DIR="$scratch/install-$side" > /dev/null
    cmake --build "$scratch/build-$side" -j"$jobs" > /dev/null
    cmake --install "$scratch/build-$side" > /dev/null
    echo "rendering $side ($(git rev-parse --short "$commit"))"
    "$tool" render "$scratch/install-$side/Trelmon V.so" "$scratch/sound-$side" --seconds "$seconds"
  )
done
"$tool" compare "$scratch/sound-before" "$scratch/sound-after"

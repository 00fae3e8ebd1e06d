#!/usr/bin/env bash
# Installs every Debian 12 package that building, installing and testing need.
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # the standalone host's MIDI and audio: ALSA, JACK (the server runs one test)
  libasound2-dev libjack-jackd2-dev jackd2
  # the editor: Cairo drawing (also the skin bitmaps, drawn at build time), XCB windows, the
  # font, and an X server for the window tests
  libcairo2-dev libxcb1-dev fonts-dejavu-core xvfb xauth
  # the phrase renderer's sound files; the tests' spectra
  libsndfile1-dev libfftw3-dev
  # the standalone program: GTK 3, the X input extension through which its window sees presses
  # in the editor, and glyphs for its Japanese texts; the X test extension that its window's
  # tests work the pointer and keys with
  libgtk-3-dev libxi-dev fonts-ipafont-gothic libxtst-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${packages[@]}"

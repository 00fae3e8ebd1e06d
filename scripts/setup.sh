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
  # the editor's message boxes and file choosers, shown by a program of their own; a small window
  # manager under which the window tests see them stay modal to their windows
  zenity openbox
  # the phrase renderer's sound files; the tests' spectra
  libsndfile1-dev libfftw3-dev
  # the standalone program: GTK 3, the X input extension through which its window sees presses
  # in the editor, GDK's X connection as XCB (the box layer asks about windows on it), and glyphs
  # for its Japanese texts; the X test extension that its window's tests work the pointer and
  # keys with
  libgtk-3-dev libxi-dev libx11-xcb-dev fonts-ipafont-gothic libxtst-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# Another package manager (a desktop's update check, unattended-upgrades) often holds apt's and
# dpkg's locks for a while after a machine starts. apt-get would stop at once, so the set-up waits
# for them, at most this long in all.
lock_wait_seconds=600
deadline=$((SECONDS + lock_wait_seconds))
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# One line "LOCK PID" for each of the locks that a process holds. apt and dpkg take them with
# fcntl(), which flock(1) does not see; perl-base is on every Debian system.
held_locks() {
  "${sudo_cmd[@]}" perl -MFcntl -e '
    for my $path (@ARGV) {
      open(my $fh, "<", $path) or next;
      my $lock = pack("s s x4 q q i x4", F_WRLCK, SEEK_SET, 0, 0, 0);
      fcntl($fh, F_GETLK, $lock) or next;
      my ($type, $whence, $start, $length, $pid) = unpack("s s x4 q q i x4", $lock);
      print "$path $pid\n" if $type != F_UNLCK;
    }' "${locks[@]}"
}

# "apt-get (process 1234) holds /var/lib/dpkg/lock", one line per lock.
describe_holders() {
  local path pid name
  while read -r path pid; do
    name=$(cat "/proc/$pid/comm" 2>/dev/null || echo "another process")
    echo "  $name (process $pid) holds $path"
  done <<< "$1"
}

wait_for_locks() {
  local holders said=""
  while holders=$(held_locks) && [ -n "$holders" ]; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "setup: another package manager still holds apt's or dpkg's locks after $((lock_wait_seconds / 60)) minutes:" >&2
      describe_holders "$holders" >&2
      echo "setup: run this again once it has finished" >&2
      exit 1
    fi
    if [ "$holders" != "$said" ]; then
      echo "setup: waiting for another package manager to finish (at most $(((deadline - SECONDS + 59) / 60)) more minutes):"
      describe_holders "$holders"
      said=$holders
    fi
    sleep 2
  done
}

# apt-get, once the locks are free. Should another package manager take them in between, apt-get
# fails (or, for the dpkg locks, waits itself until the deadline) and the wait starts again.
apt_get() {
  local status
  while :; do
    wait_for_locks
    status=0
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" || status=$?
    if [ "$status" -eq 0 ] || [ -z "$(held_locks)" ] || [ "$SECONDS" -ge "$deadline" ]; then return "$status"; fi
  done
}

apt_get update
apt_get install -y --no-install-recommends "${packages[@]}"

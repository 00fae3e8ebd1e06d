#!/usr/bin/env bash
# Starts the standalone program apart from this shell, as the main command does, and says whether
# it got going. A program that ends within its first seconds (a display it cannot open, say) has
# shown its own messages here, and its exit status becomes this script's; one still running then
# goes on by itself.
#   scripts/start-standalone.sh PROGRAM [ARGUMENT...]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: scripts/start-standalone.sh PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
program=$1
shift

echo "Starting the standalone program: $program"
# A session of its own, so that closing this terminal leaves the program running; its messages
# still come here.
setsid --wait "$program" "$@" < /dev/null &
pid=$!
# Three seconds: GTK gives up on a display at once, and a program that opened its window by then
# has started.
for _ in $(seq 30); do
  if ! kill -0 "$pid" 2> /dev/null; then
    status=0
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
      echo "The standalone program ended at once with exit status $status" >&2
    fi
    exit "$status"
  fi
  sleep 0.1
done

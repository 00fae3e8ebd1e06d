#!/bin/sh
# Starts (start) or stops (stop) a JACK server of the tests' own on the dummy back-end, so that the
# JACK driver can be run once without a sound card.
#   JackServerFixture.sh start|stop <server name> <pid file>
set -eu
command=$1
name=$2
pidfile=$3
case "$command" in
  start)
    # A fresh build folder may run this before any test has made the folder of the pid file.
    mkdir -p "$(dirname "$pidfile")"
    jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 -C 2 -P 2 >"$pidfile.log" 2>&1 &
    echo $! >"$pidfile"
    jack_wait -s "$name" -w -t 10 >/dev/null
    ;;
  stop)
    if [ -f "$pidfile" ]; then
      kill "$(cat "$pidfile")" 2>/dev/null || true
      rm -f "$pidfile"
    fi
    ;;
esac

#!/usr/bin/env bash
# Runs COMMAND as background work: niced, in a session of its own whose scheduling group is niced
# too. With automatic process groups the processors are shared between sessions first, so a
# build niced inside ctest's session would still take half of them from a browser or an X server
# that runs in a session of its own; in its own group it yields to every test that keeps real
# time. Where the kernel has no such groups, the nice alone does it. A signal for this script
# reaches the whole session.
# usage: background_work.sh COMMAND [ARGUMENT...]
set -u
setsid bash -c 'echo 10 >/proc/self/autogroup 2>/dev/null; exec nice -n 10 "$@"' background-work "$@" &
leader=$!
trap 'kill -TERM -- "-$leader" 2>/dev/null' INT TERM HUP
while :; do
  wait "$leader"
  status=$?
  kill -0 "$leader" 2>/dev/null || break  # ended, not a signal that interrupted the wait
done
exit "$status"

#!/usr/bin/env bash
# Starts the development server and opens the built program on it (the last step of
# scripts/run.sh, which installs and builds first). When the program ends, however its window
# closed (or this script is interrupted, or its terminal closes), the server's whole process group
# is ended: `npx` and the node processes under it, so that nothing keeps port 8787 for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

devserver=""
program=""
# Ends the program (when still running) and every process of the server's group, and waits until
# they are gone (at most 5 s, then they are killed).
finish() {
  trap - EXIT INT TERM HUP
  if [ -n "$program" ]; then kill -TERM "$program" 2>/dev/null || true; fi
  if [ -n "$devserver" ]; then
    kill -TERM -- "-$devserver" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 -- "-$devserver" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$devserver" 2>/dev/null || true
  fi
  if [ -n "$program" ]; then wait "$program" 2>/dev/null || true; fi
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A session and process group of its own (setsid), so that one signal reaches all its processes,
# and a Ctrl+C in the terminal reaches the program and this script, which end it, not the server
# behind their backs.
setsid npx tsx tools/devserver/main.ts &
devserver=$!
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null && break
  sleep 0.1
done
# In the background and waited for, so that a signal to this script is handled at once.
build/kir-tavelin-desktop &
program=$!
status=0
wait "$program" || status=$?
program=""
exit "$status"

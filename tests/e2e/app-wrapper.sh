#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it with the driver's arguments and
# writes its exit status to $KIR_EXIT_FILE, so that the tests can check how it ended. Its output
# (the page's console among it) goes to $KIR_LOG_FILE.
if [ -n "${KIR_LOG_FILE:-}" ]; then
  "$KIR_APP" "$@" >> "$KIR_LOG_FILE" 2>&1
else
  "$KIR_APP" "$@"
fi
status=$?
[ -n "${KIR_EXIT_FILE:-}" ] && echo "$status" > "$KIR_EXIT_FILE"
exit "$status"

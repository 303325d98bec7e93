#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the program: runs it with the driver's arguments and
# writes its exit status to $KIR_EXIT_FILE, so that the tests can check how it ended.
"$KIR_APP" "$@"
status=$?
[ -n "${KIR_EXIT_FILE:-}" ] && echo "$status" > "$KIR_EXIT_FILE"
exit "$status"

#!/usr/bin/env bash
# Runs a command with Debian's openbox managing the display it is on, and ends
# the window manager after. Under Wine a window waits for the focus without
# one: each program dialog about 10 s.
#   with_window_manager.sh <command> [args...]     (DISPLAY set, e.g. by with_own_display.sh)
set -euo pipefail

ready="$(mktemp -u)"
openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; rm -f "$ready"' EXIT

for _ in $(seq 100); do
    [ -e "$ready" ] && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
done
[ -e "$ready" ] || { echo "openbox did not start on $DISPLAY" >&2; exit 1; }

"$@"

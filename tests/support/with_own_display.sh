#!/usr/bin/env bash
# Runs a command on an Xvfb display of its own. The application tests find their
# window by title and move the pointer, so each needs a display nobody else
# uses; the server picks a free display number itself (-displayfd), so tests
# started in parallel never race for one.
#   with_own_display.sh <command> [args...]
set -euo pipefail

# The test's own end, which the application tests keep to (app_session.sh):
# counted from here, as ctest counts its limit.
export KESTRO_TEST_END=$((EPOCHSECONDS + ${KESTRO_TEST_SECONDS:-300}))

fdfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$fdfile"' EXIT

# On a loaded machine the server can take many seconds to start.
deadline=$((SECONDS + 60))
until [ -s "$fdfile" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "Xvfb did not start within 60 s" >&2; exit 1; }
    sleep 0.1
done

export DISPLAY=":$(head -n 1 "$fdfile")"
export KESTRO_OWN_DISPLAY=1
"$@"

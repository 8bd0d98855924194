# The start and clean-up every application test (tests/app/*.sh) shares.
# Sourced first thing after `set -euo pipefail`, with the script's arguments
# (<standalone binary> <artefact dir>) still in place:
#   source "$(dirname "$0")/../support/app_session.sh"
# It gives the script:
#   app, artefacts          the binary and the artefact folder
#   window_title            the title the window is found by
#   scratch                 a folder of its own, the application's HOME; removed at exit
#   fail <text>             ends the test with a message
#   start_app <log> [s]     starts the application as a fresh user, at most s seconds
#                           (default 120), and waits for its window: app_pid, window
#   alive <when>            fails, with the application's log, once it has ended
#   close_app               clicks the window's close button; the application must quit cleanly
#   stop_app                ends the application, which must still be running
#   end_at_exit <pid>       a helper process of the script's own, ended at exit too

app="$1"
artefacts="$2"
window_title="Zelto brastel 0.2.4"

# A display of its own: the tests find their window by title, and other tests'
# windows carry the same one; some move the pointer. Under ctest
# with_own_display.sh gives each its own; run by hand, xvfb-run does.
if [ -z "${KESTRO_OWN_DISPLAY:-}" ]; then
    KESTRO_OWN_DISPLAY=1 exec timeout --kill-after=5 240 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

mkdir -p "$artefacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kestro-$(basename "$0" .sh).$$.XXXXXX")"
app_pid=""
app_log=""
window=""
app_session_helpers=()

end_process()
{
    if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}

app_session_cleanup()
{
    local pid
    for pid in "${app_session_helpers[@]}"; do
        end_process "$pid"
    done
    end_process "$app_pid"
    rm -rf "$scratch"
}
trap app_session_cleanup EXIT

end_at_exit() { app_session_helpers+=("$1"); }

fail() { echo "FAIL: $*" >&2; exit 1; }

alive()
{
    kill -0 "$app_pid" 2>/dev/null || { cat "$app_log" >&2; fail "the application ended: $*"; }
}

start_app()
{
    app_log="$1"
    local seconds="${2:-120}"
    HOME="$scratch" timeout --kill-after=5 "$seconds" "$app" >"$app_log" 2>&1 &
    app_pid=$!
    window=""
    for _ in $(seq 1 150); do
        window="$(timeout 10 xdotool search --onlyvisible --name "^${window_title//./\\.}\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$app_pid" || status=$?
            app_pid=""
            cat "$app_log" >&2
            fail "the application ended with status $status before showing its window"
        fi
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled \"$window_title\" appeared"
    local name
    name="$(timeout 10 xdotool getwindowname "$window")"
    [ "$name" = "$window_title" ] || fail "window title is \"$name\""
}

# Clicks the close button at the right end of the window's own title bar,
# then waits (bounded) for the application to quit by itself.
close_app()
{
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
    timeout 10 xdotool mousemove --window "$window" $((WIDTH - 17)) 14 click 1
    for _ in $(seq 1 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$app_pid" 2>/dev/null; then
        fail "the application did not quit after its close button was clicked"
    fi
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "the application exited with status $status"
}

stop_app()
{
    alive "before it was stopped"
    end_process "$app_pid"
    app_pid=""
}

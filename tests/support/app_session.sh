# The start and clean-up every application test (tests/app/*.sh) shares.
# Sourced first thing after `set -euo pipefail`, with the script's arguments
# (<standalone binary> <artefact dir>) still in place:
#   source "$(dirname "$0")/../support/app_session.sh"
# It gives the script:
#   app, artefacts          the binary and the artefact folder
#   window_title            the title the window is found by
#   scratch                 a folder of its own, the application's HOME; removed at exit
#   xdo                     xdotool under a time-out
#   fail <text>             ends the test with a message
#   start_app <log>         starts the application as a fresh user and waits until its
#                           window is painted and settled: app_pid, window
#   alive <when>            fails, with the application's log, once it has ended
#   close_app               clicks the window's close button; the application must quit cleanly
#   stop_app                ends the application, which must still be running
#   end_at_exit <pid>       a helper process of the script's own, ended at exit too
#   shoot_window <id> <file>   the window's pixels as the screen shows them
#   changed_pixels <a> <b>  how many pixels of two images differ by more than a trace
#   settle                  waits until the window stops changing while the application runs
#   wait_painted <id>       waits until a window shows more than a flat colour
#   wait_for_window <name> shown|gone|try [s]   waits for a window by name (prints its id)
#   open_window <name> <gesture...>   a gesture that opens a window, made once more if missed
#   expect_within <later> <check...>  repeats a check until it holds (see there)
#
# Every wait is against a deadline: a loaded machine runs the application late,
# never a fixed pause long enough. A check after an action holds within
# check_seconds; the application's first paint, and its end once its window
# has gone, which a loaded machine slows most, within app_seconds.

app="$1"
artefacts="$2"
window_title="Zelto brastel 0.2.4"
window_pattern="^${window_title//./\\.}\$"
check_seconds=15
app_seconds=60

# A display of its own: the tests find their window by title, and other tests'
# windows carry the same one; some move the pointer. Under ctest
# with_own_display.sh gives each its own; run by hand, xvfb-run does.
if [ -z "${KESTRO_OWN_DISPLAY:-}" ]; then
    KESTRO_OWN_DISPLAY=1 exec timeout --kill-after=5 300 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

# A helper that fails (a shot, a crop, an xdotool call) ends the test with its
# command named, also inside functions and command substitutions.
shopt -s inherit_errexit
set -o errtrace
trap 'echo "FAIL: \"$BASH_COMMAND\" failed with status $?" >&2' ERR

mkdir -p "$artefacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kestro-$(basename "$0" .sh).$$.XXXXXX")"
app_pid=""
app_log=""
window=""
app_session_helpers=()

xdo() { timeout 20 xdotool "$@"; }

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

shoot_window() { timeout 20 import -window "$1" "$2"; }

changed_pixels()
{
    { timeout 20 compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 || true; } | tail -n 1 | cut -d' ' -f1
}

# Mapped is not painted: until its first paint a window is one flat colour.
painted() { shoot_window "$1" "$scratch/painted.ppm" && [ "$(timeout 20 identify -format '%k' "$scratch/painted.ppm")" -gt 16 ]; }

wait_painted()
{
    local deadline=$((SECONDS + app_seconds))
    until painted "$1"; do
        alive "before its window $1 was painted"
        [ "$SECONDS" -lt "$deadline" ] || fail "the window $1 was not painted within $app_seconds s"
        sleep 0.2
    done
}

# How often the application's main thread has gone to sleep by itself: it does
# so once it has handled everything it had, so each one is a pass it ran.
idle_count() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$app_pid/task/$app_pid/status"; }

# Waits until the window looks the same before and after the application went
# idle a few times and a quarter second passed: two shots alike while it was
# starved of CPU would prove nothing. Fails when it never does within check_seconds.
settle()
{
    local deadline=$((SECONDS + check_seconds)) since ran
    shoot_window "$window" "$scratch/settle-a.ppm"
    while :; do
        since="$(idle_count)" ran=$SECONDS
        sleep 0.25
        until [ "$(idle_count)" -ge $((since + 3)) ]; do
            alive "while the window settled"
            [ "$SECONDS" -lt "$deadline" ] || fail "the application did not run for $((SECONDS - ran)) s"
            sleep 0.05
        done
        shoot_window "$window" "$scratch/settle-b.ppm"
        [ "$(changed_pixels "$scratch/settle-a.ppm" "$scratch/settle-b.ppm")" = 0 ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "the window did not stop changing within $check_seconds s"
        mv "$scratch/settle-b.ppm" "$scratch/settle-a.ppm"
    done
}

# Repeats a check (a command that prints what it saw and succeeds once that
# is what it should be) until it holds, at most check_seconds: what an action
# changes shows when the application gets to it. The check sees check_try, 1
# on its first go, so one on a shot just taken need not take it again. A check
# that never holds fails the test with its last words, once a shot of the
# window a few seconds after its last one is kept as <later>: the artefacts
# then show whether the window came late or stayed as it was.
expect_within()
{
    local later="$1"; shift
    local deadline=$((SECONDS + check_seconds)) said check_try=1
    until said="$("$@")"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            sleep 3
            shoot_window "$window" "$later" || true
            fail "$said (still after $check_seconds s; the window 3 s later: $later)"
        fi
        check_try=$((check_try + 1))
        sleep 0.2
    done
    [ -z "$said" ] || echo "$said"
}

# Waits until a window of that name is shown (prints its id) or gone, at most
# the given seconds (default check_seconds); with "try" a window not shown
# returns 1 instead of failing.
wait_for_window()
{
    local name="$1" want="$2" deadline=$((SECONDS + ${3:-$check_seconds})) found
    while :; do
        found="$(xdo search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)"
        if [ "$want" != gone ] && [ -n "$found" ]; then echo "$found"; return 0; fi
        if [ "$want" = gone ] && [ -z "$found" ]; then return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.1
    done
    [ "$want" = try ] && return 1
    fail "no window \"$name\" is $want"
}

# Runs the gesture that opens a window and waits until it is shown and painted
# (prints its id). On a loaded machine JUCE now and then misses a gesture made
# while it is busy (a menu that has not yet painted takes no click): the
# gesture is made once more before the test gives up.
open_window()
{
    local name="$1" id; shift
    "$@"
    if ! id="$(wait_for_window "$name" try)"; then
        echo "the window \"$name\" did not open; the gesture once more" >&2
        "$@"
        id="$(wait_for_window "$name" shown)"
    fi
    wait_painted "$id"
    echo "$id"
}

start_app()
{
    app_log="$1"
    # No time limit of its own: the clean-up ends it, within the test's.
    HOME="$scratch" "$app" >"$app_log" 2>&1 &
    app_pid=$!
    window=""
    local deadline=$((SECONDS + app_seconds))
    until window="$(xdo search --onlyvisible --name "$window_pattern" 2>/dev/null | head -n 1)" && [ -n "$window" ]; do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$app_pid" || status=$?
            app_pid=""
            cat "$app_log" >&2
            fail "the application ended with status $status before showing its window"
        fi
        [ "$SECONDS" -lt "$deadline" ] || fail "no window titled \"$window_title\" appeared within $app_seconds s"
        sleep 0.2
    done
    local name
    name="$(xdo getwindowname "$window")"
    [ "$name" = "$window_title" ] || fail "window title is \"$name\""
    wait_painted "$window"
    settle
}

quit_within()
{
    local deadline=$((SECONDS + $1))
    while kill -0 "$app_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# Clicks the close button at the right end of the window's own title bar,
# then waits for the application to quit by itself. A click JUCE missed while
# busy, its window still shown, is made once more.
close_app()
{
    eval "$(xdo getwindowgeometry --shell "$window")"
    xdo mousemove --window "$window" $((WIDTH - 17)) 14 click 1
    if ! quit_within "$check_seconds"; then
        if xdo search --onlyvisible --name "$window_pattern" >/dev/null 2>&1; then
            echo "the application did not quit after its close button was clicked; the click once more" >&2
            xdo mousemove --window "$window" $((WIDTH - 17)) 14 click 1 2>/dev/null || true
        fi
        quit_within "$app_seconds" || fail "the application did not quit after its close button was clicked"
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

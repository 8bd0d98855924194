# The start and clean-up every application test (tests/app/*.sh) shares.
# Sourced first thing after `set -euo pipefail`, with the script's arguments
# (<standalone binary> <artefact dir>) still in place:
#   source "$(dirname "$0")/../support/app_session.sh"
# It gives the script:
#   app, artefacts          the binary and the artefact folder
#   window_title            the title the window is found by
#   scratch                 a folder of its own, the application's HOME; removed at exit
#   xdo                     xdotool under a time-out
#   limited <s> <command...>   a helper under a time-out of at most <s>, said when it runs out
#   fail <text>             ends the test with a message
#   start_app <log>         starts the application as a fresh user and waits until its
#                           window is painted and settled: app_pid, window, and JUCE's
#                           frame around the editor at its first size: border, title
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
# has gone, which a loaded machine slows most, within app_seconds. No wait,
# and no helper (each under helper_seconds), runs past the test's own end,
# test_seconds after its display was started (ctest's limit for it, given
# by tests/CMakeLists.txt) less what a failure needs to say so and clean up:
# a wait it cuts short fails saying so, never ctest's silent kill.

app="$1"
artefacts="$2"
window_title="Zelto brastel 0.2.4"
window_pattern="^${window_title//./\\.}\$"
check_seconds=15
app_seconds=60
helper_seconds=20
test_seconds="${KESTRO_TEST_SECONDS:-300}"
here_support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# A display of its own: the tests find their window by title, and other tests'
# windows carry the same one; some move the pointer. Under ctest
# with_own_display.sh gives each its own; run by hand, xvfb-run does.
if [ -z "${KESTRO_OWN_DISPLAY:-}" ]; then
    KESTRO_OWN_DISPLAY=1 KESTRO_TEST_END=$((EPOCHSECONDS + test_seconds)) \
        exec timeout --kill-after=5 "$test_seconds" xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
# In SECONDS, as every deadline; 30 s before ctest's limit, for a wait cut
# short to say so and for the clean-up.
test_end=$((SECONDS + ${KESTRO_TEST_END:-$((EPOCHSECONDS + test_seconds))} - EPOCHSECONDS - 30))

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

# A helper killed by its limit inside a check would leave the check reading
# nothing as a product failure ("editor is -8 wide"); outside one the ERR trap
# names it. So each says so itself, and a check it was part of fails with it.
limited()
{
    local seconds="$1" left=$((test_end - SECONDS)) status=0; shift
    [ "$left" -ge "$seconds" ] || seconds=$((left > 1 ? left : 1))
    timeout --kill-after=5 "$seconds" "$@" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "$1 did not finish within its $seconds s" | tee -a "$scratch/stopped-helpers" >&2
    fi
    return "$status"
}

xdo() { limited "$helper_seconds" xdotool "$@"; }

# Sets the calling wait's deadline (a local of its own): <seconds> from now,
# or the test's own end if that comes first.
deadline_in() { deadline=$((SECONDS + $1)); [ "$deadline" -le "$test_end" ] || deadline=$test_end; }

# How long a wait that ran out waited, for its message.
waited()
{
    if [ "$deadline" -ge "$test_end" ]; then
        echo "$((SECONDS - $1)) s (the test's own limit came first)"
    else
        echo "$((SECONDS - $1)) s"
    fi
}

end_process()
{
    if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
        kill "$1" 2>/dev/null || true
        kill -CONT "$1" 2>/dev/null || true   # a stopped process ends only once it runs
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

shoot_window() { limited "$helper_seconds" import -window "$1" "$2"; }

changed_pixels()
{
    { limited "$helper_seconds" compare -metric AE -fuzz 3% "$1" "$2" null: 2>&1 || true; } | tail -n 1 | cut -d' ' -f1
}

# Mapped is not painted: until its first paint a window is one flat colour.
# Says how many colours the window showed.
painted()
{
    local colours
    shoot_window "$1" "$scratch/painted.ppm" || { echo "no shot of it"; return 1; }
    colours="$(limited "$helper_seconds" identify -format '%k' "$scratch/painted.ppm")" || { echo "no count of its colours"; return 1; }
    echo "it showed $colours colours"
    [ "$colours" -gt 16 ]
}

# Waits for a window's first paint until the calling wait's deadline.
until_painted()
{
    local seen
    until seen="$(painted "$1")"; do
        alive "before its window $1 was painted"
        [ "$SECONDS" -lt "$deadline" ] || fail "the window $1 was not painted within $(waited "$started"): $seen"
        sleep 0.2
    done
}

wait_painted() { local deadline started=$SECONDS; deadline_in "$app_seconds"; until_painted "$1"; }

# The application's state as /proc shows it: running, sleeping, stopped...
app_state() { awk '/^State:/ { $1 = ""; print substr($0, 2) }' "/proc/$app_pid/status" 2>/dev/null || echo "gone"; }

# How often the application's main thread has gone to sleep by itself: it does
# so once it has handled everything it had, so each one is a pass it ran.
idle_count() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$app_pid/task/$app_pid/status"; }

# The scale of an editor <width> wide and the rows of it its panel picture
# fills (the design rectangle 0, 72, 1868, 647): sets the caller's s, py, ph.
picture_rows()
{
    s="$(awk -v w="$1" 'BEGIN { printf "%.6f", w / 1868 }')"
    py="$(awk -v s="$s" 'BEGIN { printf "%d", 72 * s + 0.5 }')"
    ph="$(awk -v s="$s" 'BEGIN { printf "%d", 647 * s }')"
}

# Whether a shot of the window shows the panel laid out for the window's size,
# not a layout of another size drawn before a resize (cut, or in a corner of
# black): the panel picture's area, at the editor's width within JUCE's frame
# (so much of it as the screen shows), must look like the compiled-in picture
# at that size. Drawn in place it correlates at 0.5 (a dialog over it) to 0.7;
# a layout of the other size at 0.12 to 0.35. Says what it found.
layout_fits()
{
    local shot="$1" size ew s py ph vw vh ncc reference
    eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    size="$(limited "$helper_seconds" identify -format '%w %h' "$shot")" || { echo "no size of the shot"; return 1; }
    ew=$((WIDTH - 2 * border))
    picture_rows "$ew"
    vw=$((${size% *} - border)) vh=$((${size#* } - border - title - py))
    [ "$vw" -le "$ew" ] || vw=$ew
    [ "$vh" -le "$ph" ] || vh=$ph
    reference="$scratch/panel-$ew-${vw}x$vh.ppm"
    [ -s "$reference" ] \
        || limited "$helper_seconds" convert "$here_support/../../resources/panel.jpg" -resize "${ew}x${ph}!" \
            -crop "${vw}x$vh+0+0" +repage -resize 25% "$reference" \
        || { echo "no panel picture at $ew"; return 1; }
    limited "$helper_seconds" convert "$shot" -crop "${vw}x$vh+$border+$((border + title + py))" +repage -resize 25% "$scratch/layout.ppm" \
        || { echo "no crop of the shot"; return 1; }
    ncc="$({ limited "$helper_seconds" compare -metric NCC "$scratch/layout.ppm" "$reference" null: 2>&1 || true; } | tail -n 1)"
    awk -v c="$ncc" 'BEGIN { exit !(c > 0.45) }' \
        || { echo "its panel is not laid out for the window's ${WIDTH}x$HEIGHT (correlation $ncc with the picture at that size)"; return 1; }
}

# Waits until the window looks the same before and after the application went
# idle a few times and a quarter second passed: two shots alike while it was
# starved of CPU would prove nothing. Two alike showing a layout of another
# size (the application has not yet handled a resize) are not settled either.
# Fails when it never does within check_seconds, with what it saw last.
settle()
{
    local deadline started=$SECONDS since ran seen="" differing
    deadline_in "$check_seconds"
    shoot_window "$window" "$scratch/settle-a.ppm"
    while :; do
        since="$(idle_count)" ran=$SECONDS
        sleep 0.25
        until [ "$(idle_count)" -ge $((since + 3)) ]; do
            alive "while the window settled"
            [ "$SECONDS" -lt "$deadline" ] \
                || fail "the application did not run for $((SECONDS - ran)) s while its window settled: it went idle $(($(idle_count) - since)) times, it is $(app_state)"
            sleep 0.05
        done
        shoot_window "$window" "$scratch/settle-b.ppm"
        differing="$(changed_pixels "$scratch/settle-a.ppm" "$scratch/settle-b.ppm")"
        if [ "$differing" = 0 ]; then
            seen="$(layout_fits "$scratch/settle-b.ppm")" && return 0
        else
            seen="the last two shots differ in $differing pixels"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            cp "$scratch/settle-a.ppm" "$artefacts/$(basename "$0" .sh)-settle-a.ppm"
            cp "$scratch/settle-b.ppm" "$artefacts/$(basename "$0" .sh)-settle-b.ppm"
            fail "the window did not settle within $(waited "$started"): $seen (its last two shots: $artefacts/$(basename "$0" .sh)-settle-{a,b}.ppm)"
        fi
        mv "$scratch/settle-b.ppm" "$scratch/settle-a.ppm"
    done
}

# Repeats a check (a command that prints what it saw and succeeds once that
# is what it should be) until it holds, at most check_seconds: what an action
# changes shows when the application gets to it. The check sees check_try, 1
# on its first go, so one on a shot just taken need not take it again. A check
# that never holds fails the test with its last words, once a shot of the
# window a few seconds after its last one is kept as <later>: the artefacts
# then show whether the window came late or stayed as it was. A try in which
# a helper ran out of time has not held, whatever the check made of it, and
# the failure names the helper.
expect_within()
{
    local later="$1"; shift
    local deadline started=$SECONDS said check_try=1
    deadline_in "$check_seconds"
    while :; do
        rm -f "$scratch/stopped-helpers"
        if said="$("$@")"; then [ -s "$scratch/stopped-helpers" ] || break; fi
        [ ! -s "$scratch/stopped-helpers" ] || said="$(paste -sd ';' "$scratch/stopped-helpers"), so the check could not tell (it said: $said)"
        if [ "$SECONDS" -ge "$deadline" ]; then
            said="$said (still after $(waited "$started"); the window 3 s later: $later)"
            sleep 3
            shoot_window "$window" "$later" || true
            fail "$said"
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
    local name="$1" want="$2" deadline started=$SECONDS found
    deadline_in "${3:-$check_seconds}"
    while :; do
        found="$(xdo search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)"
        if [ "$want" != gone ] && [ -n "$found" ]; then echo "$found"; return 0; fi
        if [ "$want" = gone ] && [ -z "$found" ]; then return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.1
    done
    [ "$want" = try ] && return 1
    if [ "$want" = gone ]; then
        fail "the window \"$name\" ($found) is still shown after $(waited "$started")"
    fi
    fail "no window \"$name\" was shown within $(waited "$started")"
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
    # Found and painted within one app_seconds.
    local deadline started=$SECONDS
    deadline_in "$app_seconds"
    until window="$(xdo search --onlyvisible --name "$window_pattern" 2>/dev/null | head -n 1)" && [ -n "$window" ]; do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            local status=0
            wait "$app_pid" || status=$?
            app_pid=""
            cat "$app_log" >&2
            fail "the application ended with status $status before showing its window"
        fi
        [ "$SECONDS" -lt "$deadline" ] \
            || fail "no window titled \"$window_title\" appeared within $(waited "$started"): the application is $(app_state)"
        sleep 0.2
    done
    local name
    name="$(xdo getwindowname "$window")"
    [ "$name" = "$window_title" ] || fail "window title is \"$name\""
    frame_of_first_size
    until_painted "$window"
    settle
}

# JUCE's frame around the editor, from the window at its first size, where
# the editor is 1401 x 650: border, title.
frame_of_first_size()
{
    eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    border=$(((WIDTH - 1401) / 2))
    title=$((HEIGHT - 650 - 2 * border))
    { [ "$border" -ge 0 ] && [ "$border" -le 20 ] && [ "$title" -ge 0 ] && [ "$title" -le 60 ]; } \
        || fail "the window (${WIDTH}x$HEIGHT) does not hold a 1401 x 650 editor"
}

quit_within()
{
    while kill -0 "$app_pid" 2>/dev/null; do
        [ "$SECONDS" -lt "$1" ] || return 1
        sleep 0.2
    done
}

# Clicks the close button at the right end of the window's own title bar,
# then waits, at most app_seconds, for the application to quit by itself. A
# click JUCE missed while busy, its window still shown check_seconds later,
# is made once more.
close_app()
{
    local deadline started=$SECONDS shown again
    deadline_in "$app_seconds"
    again=$((started + check_seconds))
    [ "$again" -le "$deadline" ] || again=$deadline
    eval "$(xdo getwindowgeometry --shell "$window")"
    xdo mousemove --window "$window" $((WIDTH - 17)) 14 click 1
    if ! quit_within "$again"; then
        if xdo search --onlyvisible --name "$window_pattern" >/dev/null 2>&1; then
            echo "the application did not quit after its close button was clicked; the click once more" >&2
            xdo mousemove --window "$window" $((WIDTH - 17)) 14 click 1 2>/dev/null || true
        fi
        if ! quit_within "$deadline"; then
            shown="its window is gone"
            xdo search --onlyvisible --name "$window_pattern" >/dev/null 2>&1 && shown="its window is still shown"
            fail "the application did not quit within $(waited "$started") after its close button was clicked: $shown, it is $(app_state)"
        fi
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

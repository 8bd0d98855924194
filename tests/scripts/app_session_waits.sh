#!/usr/bin/env bash
# The application tests' waits (tests/support/app_session.sh) without a
# display: stand-ins on PATH for xdotool and import answer as a window on the
# screen would, from files this script sets, and a real process stands in for
# the application (running, or stopped by SIGSTOP). Each wait must hold out
# for what it waits for, and one that runs out must end within its time,
# failing with what it waited for and what it saw.
#   bash app_session_waits.sh
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

# The cases: each sets up the application and what the window shows, then waits.
running_application() { bash -c 'while :; do sleep 0.02; done' & app_pid=$!; }
# Stopped once it is sleep itself, not the shell about to become it.
stopped_application()
{
    sleep 60 &
    app_pid=$!
    until [ "$(cat "/proc/$app_pid/comm")" = sleep ]; do sleep 0.01; done
    kill -STOP "$app_pid"
}
shows() { echo "$1" >"$STANDIN/picture"; }
never_holds() { echo "it does not hold"; return 1; }

# As editor_screenshot.sh reads a shot: the window's width less the frame;
# with no shot, what it reads is nothing.
editor_width_is_1401()
{
    local w
    shoot_window "$window" "$scratch/shot.ppm"
    w="$(identify -format %w "$scratch/shot.ppm" 2>/dev/null)"
    [ $((w - 8)) -eq 1401 ] || { echo "editor is $((w - 8)) wide"; return 1; }
}

painted_window_is_painted() { running_application; shows fits; wait_painted "$window"; }
flat_window_is_not_painted() { running_application; shows flat; wait_painted "$window"; }
still_window_settles() { running_application; shows fits; settle; }
changing_window_does_not_settle() { running_application; shows changing; settle; }
other_layout_does_not_settle() { running_application; shows other-layout; settle; }
stopped_application_does_not_settle() { stopped_application; shows fits; settle; }
check_that_never_holds_ends() { running_application; shows fits; expect_within "$artefacts/later.png" never_holds; }
helper_out_of_time_fails_its_check() { running_application; shows hanging; expect_within "$artefacts/later.png" editor_width_is_1401; }

waits_for_the_test_limit()
{
    running_application
    shows fits
    check_seconds=15 test_end=$((SECONDS + 2))
    expect_within "$artefacts/later.png" never_holds
}

window_going_is_waited_for()
{
    touch "$STANDIN/shown"
    (sleep 1.5; rm -f "$STANDIN/shown") &
    wait_for_window '^Select XD program$' gone
    [ ! -e "$STANDIN/shown" ] || fail "the wait for the window to go returned while it was still shown"
}

window_staying_fails() { touch "$STANDIN/shown"; wait_for_window '^Select XD program$' gone; }

# One case, in a process of its own (so a wait that never ends can be
# stopped from outside): sources app_session.sh as a test does, with short
# limits, and runs the case.
if [ "${1:-}" = --case ]; then
    work="$2" case_name="$3"
    set -- /bin/false "$work/artefacts"
    KESTRO_OWN_DISPLAY=1
    source "$here/../support/app_session.sh"
    check_seconds=3 app_seconds=3 helper_seconds=3
    window=4242 border=0 title=0
    "$case_name"
    echo "RETURNED"
    exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/app-session-waits.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/artefacts"
export PATH="$work/bin:$PATH" STANDIN="$work"

# The window's pictures, as the editor at its first size (1401 x 650, no
# frame) shows them: the panel picture in its place, the 1868 layout cut to
# the window, one flat colour.
panel="$here/../../resources/panel.jpg"
# (Posterized: counting a photograph's colours takes longer than the helpers get here.)
convert -size 1401x650 xc:'#202020' \( "$panel" -resize '1401x485!' \) -geometry +0+54 -composite \
    -posterize 6 "$work/fits.ppm"
convert -size 1868x867 xc:'#202020' \( "$panel" -resize '1868x647!' \) -geometry +0+72 -composite \
    -crop 1401x650+0+0 +repage -posterize 6 "$work/other-layout.ppm"
convert -size 1401x650 xc:'#202020' "$work/flat.ppm"

# import -window <id> <file>: the picture named in $STANDIN/picture; "changing"
# is a new one on every shot, "hanging" never comes.
cat >"$work/bin/import" <<'EOF'
#!/usr/bin/env bash
picture="$(cat "$STANDIN/picture")"
case "$picture" in
    hanging) exec sleep 60 ;;
    changing)
        n=$(( $(cat "$STANDIN/shots" 2>/dev/null || echo 0) + 1 ))
        echo "$n" >"$STANDIN/shots"
        exec convert "$STANDIN/fits.ppm" -fill white -draw "rectangle $((n * 20)),0 $((n * 20 + 15)),15" "$3" ;;
    *) exec cp "$STANDIN/$picture.ppm" "$3" ;;
esac
EOF
# xdotool: the window 4242 is shown while $STANDIN/shown exists.
cat >"$work/bin/xdotool" <<'EOF'
#!/usr/bin/env bash
case "$1" in
    search) [ -e "$STANDIN/shown" ] && echo 4242 ;;
    getwindowgeometry) printf 'WINDOW=4242\nX=0\nY=0\nWIDTH=1401\nHEIGHT=650\nSCREEN=0\n' ;;
    getwindowname) echo "Zelto brastel 0.2.4" ;;
esac
EOF
chmod +x "$work/bin/import" "$work/bin/xdotool"

failures=0

# Runs a case: it must return (pass) or fail with a message matching the
# pattern (fail), either way within 30 s.
check_case()
{
    local case_name="$1" want="$2" pattern="${3:-}" out status=0 started=$SECONDS
    rm -f "$work/shown" "$work/shots"
    out="$(timeout 30 bash "$0" --case "$work" "$case_name" 2>&1)" || status=$?
    local took=$((SECONDS - started))
    if [ "$status" -eq 124 ]; then
        echo "FAIL: $case_name: the wait never ended (stopped after 30 s)"
        failures=$((failures + 1))
    elif [ "$want" = pass ] && { [ "$status" -ne 0 ] || ! grep -q '^RETURNED$' <<<"$out"; }; then
        echo "FAIL: $case_name: should have returned, failed with status $status: $out"
        failures=$((failures + 1))
    elif [ "$want" = fail ] && { [ "$status" -eq 0 ] || ! grep -Eq "$pattern" <<<"$out"; }; then
        echo "FAIL: $case_name: should have failed saying /$pattern/, ended with status $status: $out"
        failures=$((failures + 1))
    else
        echo "ok: $case_name ($took s)"
    fi
}

check_case painted_window_is_painted pass
check_case flat_window_is_not_painted fail 'the window 4242 was not painted within [0-9]+ s: it showed 1 colours'
check_case still_window_settles pass
check_case changing_window_does_not_settle fail 'did not settle within [0-9]+ s: the last two shots differ in [0-9]+ pixels'
check_case other_layout_does_not_settle fail "did not settle within [0-9]+ s: its panel is not laid out for the window's 1401x650"
check_case stopped_application_does_not_settle fail 'did not run for [0-9]+ s while its window settled: it went idle 0 times, it is T \(stopped\)'
check_case check_that_never_holds_ends fail 'it does not hold \(still after [0-9]+ s; the window 3 s later'
check_case helper_out_of_time_fails_its_check fail 'import did not finish within its 3 s, so the check could not tell'
check_case waits_for_the_test_limit fail "it does not hold \(still after [23] s \(the test's own limit came first\)"
check_case window_going_is_waited_for pass
check_case window_staying_fails fail 'the window "\^Select XD program\$" \(4242\) is still shown after [0-9]+ s'

[ "$failures" -eq 0 ] || { echo "$failures of the waits' cases failed"; exit 1; }
echo "the waits hold out for what they wait for and say why they ran out"

#!/usr/bin/env bash
# A window shown over the panel and closed while the pointer stays still must
# leave nothing of itself behind: the program dialog (double click on the
# encoder, then Cancel), the Options menu (its settings item chosen) and the
# audio and MIDI settings window (closed with Escape). What each covered is
# compared with a fresh full paint of the same state, taken after a resize
# round trip with the pointer parked.
#   bash closed_windows.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"

shots="$artefacts/closed_windows"
mkdir -p "$shots"

xdo() { timeout 20 xdotool "$@"; }

# The pointer moves only while the moving client stays connected (an X server
# with no clients left resets), so one client stays until the end.
timeout --kill-after=5 200 xdotool sleep 190 &
end_at_exit $!

start_app "$scratch/app.log" 180
sleep 2   # the first refreshes paint

source "$(dirname "$0")/../support/editor_window.sh"

# A fresh paint of the whole editor: the pointer parked, the window resized
# to full width and back, so every pixel is painted anew.
fresh_paint()
{
    park
    xdo windowsize "$window" $((1868 + 2 * border)) $((867 + 2 * border + title))
    sleep 1
    xdo windowsize "$window" "$window_w" "$window_h"
    for _ in $(seq 1 50); do
        eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
        [ "$WIDTH" -eq "$window_w" ] && [ "$HEIGHT" -eq "$window_h" ] && break
        sleep 0.2
    done
    [ "$WIDTH" -eq "$window_w" ] || fail "the window did not come back to ${window_w}x$window_h"
    sleep 1
    shoot "$1"
}

# The part of a shot a window covered: its screen geometry, cut to the editor.
crop_to()
{
    local file="$1" name="$2" geometry="$3"
    timeout 20 convert "$file" -crop "$geometry" +repage "$scratch/$name.png"
    echo "$scratch/$name.png"
}

# Where a window lies over the editor, as a crop geometry in editor pixels.
over_editor()
{
    local id="$1" x y
    eval "$(xdo getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$((X - editor_x)) y=$((Y - editor_y))
    # Cut at the editor's top and left edges: a crop takes no negative offset.
    [ "$x" -ge 0 ] || { WIDTH=$((WIDTH + x)); x=0; }
    [ "$y" -ge 0 ] || { HEIGHT=$((HEIGHT + y)); y=0; }
    echo "${WIDTH}x${HEIGHT}+$x+$y"
}

# What the window covered (shown against fresh) must be gone in left, taken
# after it closed with the pointer still.
expect_nothing_left()
{
    local what="$1" geometry="$2" shown="$3" left="$4" fresh="$5"
    local covered stayed
    covered="$(changed_pixels "$(crop_to "$shown" a "$geometry")" "$(crop_to "$fresh" c "$geometry")")"
    stayed="$(changed_pixels "$(crop_to "$left" b "$geometry")" "$(crop_to "$fresh" c "$geometry")")"
    echo "$what ($geometry): covered $covered pixels of the panel, $stayed differ from a fresh paint after it closed"
    [ "$covered" -ge 5000 ] || fail "$what: hardly anything of it was seen on the panel ($covered pixels)"
    [ "$stayed" -le $((covered / 50)) ] || fail "$what: $stayed pixels of it stayed on the panel after it closed"
}

# Waits until a window of that name is shown (prints its id) or gone, at
# most about the given seconds (default 15); with "try" a window not shown
# returns 1 instead of failing.
wait_for_window()
{
    local name="$1" want="$2" seconds="${3:-15}" found=""
    for _ in $(seq 1 $((seconds * 10))); do
        found="$(xdo search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)"
        if [ "$want" != gone ] && [ -n "$found" ]; then echo "$found"; return 0; fi
        if [ "$want" = gone ] && [ -z "$found" ]; then return 0; fi
        sleep 0.1
    done
    [ "$want" = try ] && return 1
    fail "no window \"$name\" is $want"
}

# Runs the gesture that opens a window and waits for it (prints its id). On a
# loaded machine JUCE now and then misses a gesture made while it is busy (a
# menu that has not yet painted takes no click): the gesture is made once
# more before the test gives up. What the test looks at comes after this.
open_window()
{
    local name="$1"; shift
    "$@"
    wait_for_window "$name" try 8 && return 0
    echo "the window \"$name\" did not open; the gesture once more" >&2
    "$@"
    wait_for_window "$name" shown
}

eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
editor_x=$((X + border))
editor_y=$((Y + border + title))

echo "== the program dialog, cancelled with a click"
park
pointer_to 1784 302
sleep 0.3
double_click_encoder() { xdo click --repeat 2 --delay 80 1; }
dialog="$(open_window '^Select XD program$' double_click_encoder)"
sleep 0.5
dialog_area="$(over_editor "$dialog")"
shown="$(shoot 1-dialog-shown)"
eval "$(xdo getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
# Its two buttons, Load and Cancel, sit side by side at the bottom, centred.
# Cancel acts on the release: no input comes after it.
xdo mousemove --window "$dialog" $((WIDTH / 2 + 45)) $((HEIGHT - 28))
sleep 0.3
xdo click 1
wait_for_window '^Select XD program$' gone
sleep 1   # many refreshes; the pointer stays where Cancel was
settle
left="$(shoot 2-dialog-closed)"
alive "after the dialog"
fresh="$(fresh_paint 3-dialog-fresh)"
expect_nothing_left "program dialog" "$dialog_area" "$shown" "$left" "$fresh"

echo "== the Options menu, its settings item chosen, then the settings window closed with Escape"
# JUCE's own title bar holds the Options button at its left (8, 6, 60 wide);
# the menu opens on the press.
xdo mousemove --window "$window" $((border + 38)) $((border + title / 2))
sleep 0.3
xdo click 1
menu="$(wait_for_window '^menu$' shown)"
# Onto its first item, "Audio/MIDI Settings...", which acts on the release.
xdo mousemove --window "$menu" 60 12
sleep 0.8
menu_area="$(over_editor "$menu")"
menu_shown="$(shoot 4-menu-shown)"
# A move within the item first, so the menu has seen the pointer over it.
choose_item() { xdo mousemove --window "$menu" 62 12; sleep 0.3; xdo mousemove --window "$menu" 60 12; sleep 0.3; xdo click 1; }
settings="$(open_window '^Audio/MIDI Settings$' choose_item)"
sleep 1   # the pointer stays on the item's place
settle
menu_left="$(shoot 5-menu-closed)"
settings_area="$(over_editor "$settings")"
settings_shown="$menu_left"
# The window closes on the key's press; the key is let go after the shot, so
# no input comes meanwhile.
xdo keydown Escape
wait_for_window '^Audio/MIDI Settings$' gone
sleep 1
settle
settings_left="$(shoot 6-settings-closed)"
xdo keyup Escape
alive "after the menu and the settings window"
fresh="$(fresh_paint 7-fresh)"
expect_nothing_left "Options menu" "$menu_area" "$menu_shown" "$menu_left" "$fresh"
expect_nothing_left "settings window" "$settings_area" "$settings_shown" "$settings_left" "$fresh"

stop_app
echo "closed windows: the program dialog, the Options menu and the settings window left nothing on the panel"

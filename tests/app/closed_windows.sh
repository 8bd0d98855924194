#!/usr/bin/env bash
# A window shown over the panel and closed while the pointer stays still must
# leave nothing of itself behind: the program dialog (double click on the
# encoder, then Cancel), the Options menu (its settings item chosen) and the
# audio and MIDI settings window (closed with Escape). What each covered is
# compared with a fresh full paint of the same state, taken before it opened
# after a resize round trip with the pointer parked.
#   bash closed_windows.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"

shots="$artefacts/closed_windows"
mkdir -p "$shots"

# The pointer moves only while the moving client stays connected (an X server
# with no clients left resets), so one client stays until the end.
timeout --kill-after=5 "$test_seconds" xdotool sleep "$test_seconds" &
end_at_exit $!

start_app "$scratch/app.log"

source "$(dirname "$0")/../support/editor_window.sh"

# Waits until the window has the given width (and height, when given).
wait_for_size()
{
    local deadline started=$SECONDS
    deadline_in "$check_seconds"
    while :; do
        eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
        [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "${2:-$HEIGHT}" ] && return 0
        [ "$SECONDS" -lt "$deadline" ] || fail "the window is ${WIDTH}x$HEIGHT, not ${1}x${2:-$HEIGHT}, after $(waited "$started")"
        sleep 0.2
    done
}

# A fresh paint of the whole editor: the pointer parked, the window resized
# to full width and back, so every pixel is painted anew.
fresh_paint()
{
    park
    xdo windowsize "$window" $((1868 + 2 * border)) $((867 + 2 * border + title))
    wait_for_size $((1868 + 2 * border))
    settle
    xdo windowsize "$window" "$window_w" "$window_h"
    wait_for_size "$window_w" "$window_h"
    settle
    shoot "$1"
}

# The part of a shot a window covered: its screen geometry, cut to the editor.
crop_to()
{
    local file="$1" name="$2" geometry="$3"
    limited 20 convert "$file" -crop "$geometry" +repage "$scratch/$name.ppm"
    echo "$scratch/$name.ppm"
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

# What the window covered (shown against fresh) must be gone in the editor as
# it is now, shot again as <left>: the pointer stays still after the close.
nothing_left()
{
    local what="$1" geometry="$2" shown="$3" left="$4" fresh="$5"
    local covered stayed
    shoot "$(basename "$left" .png)" >/dev/null
    covered="$(changed_pixels "$(crop_to "$shown" a "$geometry")" "$(crop_to "$fresh" c "$geometry")")"
    stayed="$(changed_pixels "$(crop_to "$left" b "$geometry")" "$(crop_to "$fresh" c "$geometry")")"
    echo "$what ($geometry): covered $covered pixels of the panel, $stayed differ from a fresh paint after it closed"
    [ "$covered" -ge 5000 ] || { echo "$what: hardly anything of it was seen on the panel ($covered pixels)"; return 1; }
    [ "$stayed" -le $((covered / 50)) ] || { echo "$what: $stayed pixels of it stayed on the panel after it closed"; return 1; }
}

expect_nothing_left() { expect_within "${4%.png}-later.png" nothing_left "$@"; }

eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
editor_x=$((X + border))
editor_y=$((Y + border + title))

echo "== the program dialog, cancelled with a click"
fresh="$(fresh_paint 0-dialog-fresh)"
double_click_encoder() { pointer_to 1784 302; xdo click --repeat 2 --delay 80 1; }
dialog="$(open_window '^Select XD program$' double_click_encoder)"
dialog_area="$(over_editor "$dialog")"
shown="$(shoot 1-dialog-shown)"
eval "$(xdo getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
# Its two buttons, Load and Cancel, sit side by side at the bottom, centred.
# Cancel acts on the release: no input comes after it.
xdo mousemove --window "$dialog" $((WIDTH / 2 + 45)) $((HEIGHT - 28)) click 1
wait_for_window '^Select XD program$' gone
# The pointer stays where Cancel was.
expect_nothing_left "program dialog" "$dialog_area" "$shown" "$shots/2-dialog-closed.png" "$fresh"
alive "after the dialog"

echo "== the Options menu, its settings item chosen, then the settings window closed with Escape"
fresh="$(fresh_paint 3-fresh)"
# JUCE's own title bar holds the Options button at its left (8, 6, 60 wide);
# the menu opens on the press.
click_options() { xdo mousemove --window "$window" $((border + 38)) $((border + title / 2)) click 1; }
menu="$(open_window '^menu$' click_options)"
# Onto its first item, "Audio/MIDI Settings...", which acts on the release.
xdo mousemove --window "$menu" 60 12
settle
menu_area="$(over_editor "$menu")"
menu_shown="$(shoot 4-menu-shown)"
# A move within the item first, so the menu has seen the pointer over it.
choose_item() { xdo mousemove --window "$menu" 62 12; settle; xdo mousemove --window "$menu" 60 12; settle; xdo click 1; }
settings="$(open_window '^Audio/MIDI Settings$' choose_item)"
settings_area="$(over_editor "$settings")"
# The pointer stays on the item's place; the settings window is shown meanwhile.
expect_nothing_left "Options menu" "$menu_area" "$menu_shown" "$shots/5-menu-closed.png" "$fresh"
settings_shown="$shots/5-menu-closed.png"
# The window closes on the key's press; the key is let go after the shots, so
# no input comes meanwhile.
xdo keydown Escape
wait_for_window '^Audio/MIDI Settings$' gone
expect_nothing_left "settings window" "$settings_area" "$settings_shown" "$shots/6-settings-closed.png" "$fresh"
xdo keyup Escape
alive "after the menu and the settings window"

stop_app
echo "closed windows: the program dialog, the Options menu and the settings window left nothing on the panel"

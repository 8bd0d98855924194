#!/usr/bin/env bash
# Opens the application as a new user would, takes screenshots of the panel
# window at its first size (1401 x 650) and at full width (1868), keeps them as
# artefacts and checks from their pixels that the panel picture is drawn.
#   bash editor_screenshot.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"
here="$(cd "$(dirname "$0")" && pwd)"
picture="$here/../../resources/panel.jpg"

# Keep the pointer off the panel, so no tooltip or hover text covers it. The
# pointer moves only while the moving client stays connected (an X server with
# no clients left resets), so that client stays until the end.
timeout --kill-after=5 "$test_seconds" xdotool mousemove 0 0 sleep "$test_seconds" &
end_at_exit $!

# A fresh user: no settings, no saved state.
start_app "$scratch/app.log"

# The normalised cross-correlation of two images of one size, 1 for the same picture.
similarity()
{
    # compare exits 1 when the images differ at all; its figure is what counts.
    { limited 20 compare -metric NCC "$1" "$2" null: 2>&1 || true; } | tail -n 1
}

# Captures the window and checks its pixels; says what is wrong with them.
# The editor takes its new size, and paints it, when the application gets to it.
picture_drawn()
{
    local name="$1" width="$2"
    local file="$artefacts/$name.png"
    shoot_window "$window" "$file"
    local size; size="$(limited 20 identify -format '%w %h' "$file")"
    local w=${size% *} h=${size#* }
    echo "$name: window $size, frame $border, title bar $title"

    # Cut the editor out of the window.
    local editor_w=$((w - 2 * border)) editor_h=$((h - 2 * border - title))
    [ "$editor_w" -eq "$width" ] || { echo "$name: editor is $editor_w wide, expected $width"; return 1; }
    limited 20 convert "$file" -crop "${editor_w}x${editor_h}+${border}+$((border + title))" +repage "$artefacts/$name-editor.png"
    file="$artefacts/$name-editor.png"
    w=$editor_w
    # The picture's rectangle in the screenshot.
    local s py ph
    picture_rows "$w"
    limited 20 convert "$file" -crop "${w}x${ph}+0+${py}" +repage "$scratch/$name-picture.png"

    # Drawn picture: bright enough, varied, and like the compiled-in picture.
    local stats; stats="$(limited 20 convert "$scratch/$name-picture.png" -colorspace Gray -format '%[fx:mean] %[fx:standard_deviation]' info:)"
    local mean=${stats% *} sd=${stats#* }
    local colours; colours="$(limited 20 convert "$scratch/$name-picture.png" -format '%k' info:)"
    limited 20 convert "$picture" -resize "${w}x${ph}!" "$scratch/$name-reference.png"
    local ncc; ncc="$(similarity "$scratch/$name-picture.png" "$scratch/$name-reference.png")"
    echo "$name picture area: mean $mean, sd $sd, $colours colours, correlation with the panel picture $ncc"

    awk -v m="$mean" 'BEGIN { exit !(m > 0.12) }' || { echo "$name: picture area too dark (mean $mean)"; return 1; }
    awk -v d="$sd" 'BEGIN { exit !(d > 0.06) }' || { echo "$name: picture area too flat (sd $sd)"; return 1; }
    [ "$colours" -gt 2000 ] || { echo "$name: only $colours colours in the picture area"; return 1; }
    # Drawn in place, the picture correlates at about 0.6 to 0.7 with the compiled-in
    # one (the controls cover part of it); 30 pixels off it is about 0.15, absent 0.
    awk -v c="$ncc" 'BEGIN { exit !(c > 0.45) }' \
        || { echo "$name: the panel picture is not drawn in its place (correlation $ncc)"; return 1; }

    # The status line under the picture has text in it.
    local status_y; status_y="$(awk -v s="$s" 'BEGIN { printf "%d", 726 * s }')"
    local status_h; status_h="$(awk -v s="$s" 'BEGIN { printf "%d", 23 * s }')"
    local status_w; status_w="$(awk -v s="$s" 'BEGIN { printf "%d", 900 * s }')"
    local text_sd; text_sd="$(limited 20 convert "$file" -crop "${status_w}x${status_h}+0+${status_y}" +repage -colorspace Gray \
        -format '%[fx:standard_deviation]' info:)"
    awk -v d="$text_sd" 'BEGIN { exit !(d > 0.03) }' || { echo "$name: no status text (sd $text_sd)"; return 1; }
}

shoot() { expect_within "$artefacts/$1-later.png" picture_drawn "$@"; }

# The window's frame around the editor (JUCE's own border and title bar),
# border and title, start_app learnt from the first size.
shoot editor-1401 1401

# Full width: resize the window as a user's drag would; the editor keeps its aspect.
# The window first goes to the screen's corner, or the screen's edge would stop it.
at_corner()
{
    eval "$(xdo getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
    [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] || { echo "the window is at $X, $Y, not at the screen's corner"; return 1; }
}
xdo windowmove "$window" 0 0
expect_within "$artefacts/editor-corner-later.png" at_corner
xdo windowsize "$window" $((1868 + 2 * border)) $((867 + 2 * border + title))
shoot editor-1868 1868

kill -0 "$app_pid" 2>/dev/null || fail "the application died"
stop_app
echo "editor screenshots: picture drawn at 1401 and 1868"

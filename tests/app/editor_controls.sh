#!/usr/bin/env bash
# A new user tries the panel's sequencer and program controls with no
# synthesizer attached: clicks a step button, turns the program encoder with
# the mouse wheel, opens the program dialog with a double click and cancels it,
# then types a program number into it and loads it with Return.
# The screenshots must show the encoder and the help line answering the turn,
# the dialog coming and going, the encoder counting on from the number typed,
# and nothing else changing: no light, no status text, no backup file, and the
# application still running.
#   bash editor_controls.sh <standalone binary> <artefact dir>
set -euo pipefail

source "$(dirname "$0")/../support/app_session.sh"

shots="$artefacts/editor_controls"
mkdir -p "$shots"

# A fresh user: no settings, no saved state.
start_app "$scratch/app.log"

source "$(dirname "$0")/../support/editor_window.sh"

# A region of a shot, in design units: x y width height.
region()
{
    local file="$1" name="$2"; shift 2
    local geometry
    geometry="$(awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" \
        'BEGIN { printf "%dx%d+%d+%d", w * 0.75, h * 0.75, x * 0.75, y * 0.75 }')"
    limited 20 convert "$file" -crop "$geometry" +repage "$scratch/$name.ppm"
    echo "$scratch/$name.ppm"
}

# How many pixels of a region differ between <before> and the shot <after>,
# taken again on each further try: the editor shows what an action did when
# it gets to it.
changed_since()
{
    local before="$1" after="$2"; shift 2
    [ "$check_try" -eq 1 ] || shoot "$(basename "$after" .png)" >/dev/null
    changed_pixels "$(region "$before" a "$@")" "$(region "$after" b "$@")"
}

region_same()
{
    local what="$1" before="$2" after="$3"; shift 3
    local n; n="$(changed_since "$before" "$after" "$@")"
    [ "$n" = 0 ] || { echo "$what changed ($n pixels)"; return 1; }
    echo "$what: $n pixels changed"
}

region_changed()
{
    local what="$1" minimum="$2" before="$3" after="$4"; shift 4
    local n; n="$(changed_since "$before" "$after" "$@")"
    [ "$n" -ge "$minimum" ] || { echo "$what did not change enough ($n pixels)"; return 1; }
    echo "$what: $n pixels changed"
}

expect_same() { expect_within "${3%.png}-later.png" region_same "$@"; }
expect_changed() { expect_within "${4%.png}-later.png" region_changed "$@"; }

# Regions of the panel, in design units.
step_area=(449 510 989 70)       # the step strip's lights and the step buttons
status_line=(24 726 1820 24)
help_line=(24 750 1820 24)
encoder_area=(1743 261 82 82)
program_text=(1540 350 153 14)   # "PROGRAM ? / double-click" (picture y 278)
backups="$scratch/.config/Vantor/XDKestro/backups"

park
start="$(shoot 1-start)"

echo "== a step button clicked"
pointer_to 480 555
xdo click 1
park
stepped="$(shoot 2-step-clicked)"
alive "after the step click"
expect_same "step lights after the click" "$start" "$stepped" "${step_area[@]}"
expect_same "status line after the click" "$start" "$stepped" "${status_line[@]}"

echo "== the encoder turned with the wheel"
# Hovering writes the encoder's tooltip into the help line; the shots are
# taken with the pointer parked, so no tooltip window covers the panel.
pointer_to 1784 302
settle
park
hovered="$(shoot 3-encoder-hovered)"
pointer_to 1784 302
for _ in 1 2 3 4 5; do xdo click 4; sleep 0.1; done
park
turned="$(shoot 4-encoder-turned)"
alive "after the wheel"
expect_changed "encoder ticks after the turn" 40 "$hovered" "$turned" "${encoder_area[@]}"
expect_changed "help line after the turn" 100 "$hovered" "$turned" "${help_line[@]}"
expect_same "status line after the turn" "$start" "$turned" "${status_line[@]}"
expect_same "program text after the turn" "$start" "$turned" "${program_text[@]}"

double_click_encoder() { pointer_to 1784 302; xdo click --repeat 2 --delay 80 1; }

has_keyboard()
{
    local focused; focused="$(xdo getwindowfocus)"
    [ "$focused" = "$1" ] || { echo "the dialog does not have the keyboard (window $focused has)"; return 1; }
}

# Double-clicks the encoder and waits until the program dialog is drawn and
# has the keyboard: dialog, WIDTH, HEIGHT.
open_dialog()
{
    dialog="$(open_window '^Select XD program$' double_click_encoder)"
    expect_within "$shots/dialog-keyboard-later.png" has_keyboard "$dialog"
    eval "$(xdo getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
}

dialog_closed_by()
{
    local deadline started=$SECONDS
    deadline_in "$check_seconds"
    while xdo search --onlyvisible --name '^Select XD program$' >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the dialog is still open $(waited "$started") after $1"
        sleep 0.1
    done
}

echo "== the program dialog opened and cancelled"
open_dialog
echo "dialog: ${WIDTH}x$HEIGHT"
{ [ "$WIDTH" -ge 200 ] && [ "$HEIGHT" -ge 100 ]; } || fail "the dialog is only ${WIDTH}x$HEIGHT"
dialog_drawn()
{
    shoot_window "$dialog" "$shots/5-dialog.png"
    local sd; sd="$(limited 20 convert "$shots/5-dialog.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)"
    awk -v d="$sd" 'BEGIN { exit !(d > 0.05) }' || { echo "the dialog looks empty (sd $sd)"; return 1; }
}
expect_within "$shots/5-dialog-later.png" dialog_drawn
limited 20 import -window root "$shots/5-dialog-screen.png"

# Its two buttons, Load and Cancel, sit side by side at the bottom, centred.
xdo mousemove --window "$dialog" $((WIDTH / 2 + 45)) $((HEIGHT - 28)) click 1
dialog_closed_by Cancel
park
cancelled="$(shoot 6-dialog-cancelled)"
alive "after the dialog"
expect_same "step lights at the end" "$start" "$cancelled" "${step_area[@]}"
expect_same "status line at the end" "$start" "$cancelled" "${status_line[@]}"
expect_same "program text at the end" "$start" "$cancelled" "${program_text[@]}"

echo "== a program number typed into the dialog, loaded with Return"
# With no synthesizer nothing loads, but the encoder counts on from the number
# loaded, and its next step writes that number + 1 into the help line. The
# double click clears the wheel's fraction, so two wheel clicks are one step.
step_once() { pointer_to 1784 302; xdo click 4; sleep 0.1; xdo click 4; park; }

open_dialog
xdo type --delay 60 123   # to whatever has the keyboard
xdo key Return
dialog_closed_by Return
step_once
keyed="$(shoot 7-typed-return-stepped)"
alive "after the typed program"
expect_changed "help line: program 124, not the wheel's 3" 100 "$turned" "$keyed" "${help_line[@]}"
expect_same "program text after the typed load" "$start" "$keyed" "${program_text[@]}"

# The same number typed into the clicked field and loaded with Load.
open_dialog
xdo mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 79)) click 1
xdo key ctrl+a
xdo type --delay 60 123
xdo mousemove --window "$dialog" $((WIDTH / 2 - 45)) $((HEIGHT - 28)) click 1
dialog_closed_by Load
step_once
clicked="$(shoot 8-clicked-load-stepped)"
expect_same "help line: Return loads the number typed, as Load does" "$keyed" "$clicked" "${help_line[@]}"
expect_same "program text after the clicked load" "$start" "$clicked" "${program_text[@]}"

# Nothing was sent: no synthesizer means no program change, so no backup either.
[ ! -e "$backups" ] || fail "backups were written without a synthesizer: $(ls "$backups")"

stop_app
echo "editor controls: step click, encoder turn and program dialog answered; nothing sent"

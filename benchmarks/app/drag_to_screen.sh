#!/usr/bin/env bash
# Run by hand: how long a drag of the cutoff knob takes to reach the screen,
# in the application on an Xvfb display of its own with openbox on it
# (drag_to_screen.c says how). The Linux build, or the Windows one under Wine:
#   bash drag_to_screen.sh <standalone binary | ZeltoBrastel.exe> [steps, default 24]
#   WINEPREFIX   for the .exe: a made Wine prefix (default: build-windows/wine), copied first
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/app_on_own_display.sh"

steps="${2:-24}"
scratch="$(mktemp -d)"
trap 'end_app; rm -rf "$scratch"' EXIT

gcc -O2 -o "$scratch/drag_to_screen" "$here/drag_to_screen.c" -lX11 -lXtst
start_app "$1" "$scratch"
sleep 5    # start-up over
eval "$(xdotool getwindowgeometry --shell "$window")"

# The editor is 1401 x 650 at its first size inside JUCE's frame (as in
# tests/support/editor_window.sh); the cutoff knob's box, 83 wide, is at
# (909.5, 69.5) of the panel picture, which starts 72 design units down,
# drawn at 0.75.
border=$(( (WIDTH - 1401) / 2 ))
title=$(( HEIGHT - 650 - 2 * border ))
knob_x=$(( X + border + 682 )) knob_y=$(( Y + border + title + 106 ))
"$scratch/drag_to_screen" $(( knob_x + 31 )) $(( knob_y + 31 )) "$knob_x" "$knob_y" 62 62 "$steps"

#!/usr/bin/env bash
# Run by hand: how long a drag of the cutoff knob takes to reach the screen,
# in the application on an Xvfb display of its own with openbox on it
# (drag_to_screen.c says how). The Linux build, or the Windows one under Wine:
#   bash drag_to_screen.sh <standalone binary | ZeltoBrastel.exe> [steps, default 24]
#   WINEPREFIX   for the .exe: a made Wine prefix (default: build-windows/wine), copied first
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$here/../.."

if [ -z "${KESTRO_OWN_DISPLAY:-}" ]; then
    exec bash "$repo/tests/support/with_own_display.sh" \
        bash "$repo/tests/support/with_window_manager.sh" bash "$0" "$@"
fi

app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
steps="${2:-24}"
scratch="$(mktemp -d)"
app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ "${app##*.}" = exe ] && /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

gcc -O2 -o "$scratch/drag_to_screen" "$here/drag_to_screen.c" -lX11 -lXtst
if [ "${app##*.}" = exe ]; then
    cp -a "${WINEPREFIX:-$repo/build-windows/wine}" "$scratch/wine"
    export WINEPREFIX="$scratch/wine" WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    (cd "$(dirname "$app")" && exec /usr/lib/wine/wine64 "$app") >"$scratch/app.log" 2>&1 &
else
    mkdir "$scratch/home"
    HOME="$scratch/home" "$app" >"$scratch/app.log" 2>&1 &
fi
app_pid=$!
window=""
for _ in $(seq 120); do
    window="$(xdotool search --onlyvisible --name '^Zelto brastel [0-9.]*$' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    sleep 1
done
[ -n "$window" ] || { cat "$scratch/app.log" >&2; echo "no window" >&2; exit 1; }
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

#!/usr/bin/env bash
# The Windows application under Wine as a new user would meet it: its window
# "Zelto brastel 0.2.4" opens, a click on the window's close button ends it
# with exit code 0, and its settings file is written.
#   windows-app.sh <launcher of ZeltoBrastel.exe under Wine> <artefact dir>
# Run by scripts/windows.sh, with WINEPREFIX set, on a display of its own.
set -euo pipefail

source "$(dirname "$0")/../tests/support/app_session.sh"

# JUCE's settings file in the Wine user's roaming application data, named as
# on Linux from the application name.
settings_folder=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"$window_title")
rm -rf "${settings_folder[@]}"

# Returns once the window is painted and holds still.
start_app "$artefacts/windows-app.log"
# The picture is only for the artefacts: a missing one is said, not failed on.
limited "$helper_seconds" import -window root "$artefacts/windows-app.png" \
    || echo "no picture of the window taken for the artefacts" >&2
close_app

settings=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"$window_title"/"Zelto brastel 0.2.settings")
[ -s "${settings[0]}" ] || fail "no settings file after closing: ${settings[0]}"
grep -q "filterState" "${settings[0]}" || fail "the settings file holds no plug-in state: ${settings[0]}"

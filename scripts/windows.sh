#!/usr/bin/env bash
# The Windows stage of scripts/test.sh: cross-builds the application and the
# session, processor, look and editor tests for Windows x64
# (scripts/build-windows.sh, in build-windows), runs each test binary under
# Wine on an Xvfb display of its own (the editor tests with openbox on it),
# then starts the application under Wine, finds its window, closes it with the
# window's close button and checks that it quit with exit code 0 and wrote its
# settings file. What Wine on Xvfb cannot give is skipped by name (see
# docs/windows.md). Any failure fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

work="$(mkdir -p "${KESTRO_WIN_BUILD:-build-windows}" && cd "${KESTRO_WIN_BUILD:-build-windows}" && pwd)"
export KESTRO_WIN_BUILD="$work"
tests=(session processor look editor)

# What Wine on Xvfb cannot give, by test binary (docs/windows.md says why).
declare -A wine_skips=(
    [editor]="EditorRefresh.OnAWindowTheVerticalBlankTakesOverFromTheTimer"
)

kestro_install_packages wine64 xvfb xauth xdotool openbox
start=$(date +%s)
bash scripts/build-windows.sh XDKestro_Standalone "${tests[@]/%/_tests}"
echo "windows: build took $(( $(date +%s) - start )) s"

# A Wine prefix of the build folder's own, made once: no Mono or Gecko
# installers, no desktop menu entries, quiet Wine.
export WINEPREFIX="$work/wine"
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG="${WINEDEBUG:--all}"
wine=/usr/lib/wine/wine64
results="$work/results"
rm -rf "$results"
mkdir -p "$results"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    bash tests/support/with_own_display.sh bash -c "$wine wineboot --init && /usr/lib/wine/wineserver -w" \
        >"$results/wineboot.log" 2>&1
fi

# Each test binary from its own folder: drive Z: is "/", so the Linux paths
# compiled into the tests (their data folders) resolve under Wine. The editor
# tests open windows and dialogs, which under Wine wait for the focus without
# a window manager.
repo="$PWD"
run_tests()
{
    local name="$1" exe="$work/build/tests/$1_tests.exe"
    local began=$(date +%s) status=0
    local display=(bash "$repo/tests/support/with_own_display.sh")
    [ "$name" = editor ] && display+=(bash "$repo/tests/support/with_window_manager.sh")
    local filter=()
    if [ -n "${wine_skips[$name]:-}" ]; then
        filter=("--gtest_filter=-${wine_skips[$name]// /:}")
        echo "windows: ${name}_tests skips by name: ${wine_skips[$name]}"
    fi
    (cd "$(dirname "$exe")" && timeout --kill-after=10 1500 \
        "${display[@]}" "$wine" "$exe" --gtest_color=no "${filter[@]}") \
        >"$results/$name.raw" 2>"$results/$name.err" || status=$?
    tr -d '\r' <"$results/$name.raw" >"$results/$name.txt"     # Windows line ends
    local summary
    summary="$(grep -E '^\[  (PASSED|FAILED|SKIPPED) *\] [0-9]+ tests?[,.]' "$results/$name.txt" | tr -s ' \n' ' ')"
    echo "windows: ${name}_tests exit $status in $(( $(date +%s) - began )) s: ${summary:-no summary}"
    # gtest's closing list of what failed or was skipped
    grep -E '^\[  (FAILED|SKIPPED) *\] [A-Za-z].*[^)]$' "$results/$name.txt" | sed 's/^/    /' || true
    return $status
}

status=0
pids=()
for name in "${tests[@]}"; do
    run_tests "$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

# The application: a launcher the shared application-test helpers can start.
launcher="$results/ZeltoBrastel-under-wine.sh"
printf '#!/bin/sh\nexec %q %q\n' "$wine" "$work/build/XDKestro_artefacts/RelWithDebInfo/Standalone/ZeltoBrastel.exe" >"$launcher"
chmod +x "$launcher"
if bash tests/support/with_own_display.sh bash scripts/windows-app.sh "$launcher" "$results"; then
    echo "windows: application opened its window, closed with exit code 0 and wrote its settings"
else
    echo "windows: application check FAILED (artefacts in $results)"
    status=1
fi

/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status

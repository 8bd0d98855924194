# Sourced by the benchmarks that run the application on an Xvfb display of
# its own with openbox on it: the script runs itself again there first, then
# starts the application with start_app and ends it with end_app.
#   source "$(dirname "$0")/app_on_own_display.sh"     (arguments: the script's own)
#   start_app <standalone binary | ZeltoBrastel.exe> <scratch folder>
#       a fresh user (HOME in the scratch folder, or for the .exe a copy of the
#       Wine prefix WINEPREFIX, default build-windows/wine); sets app_pid and,
#       once it shows, window
#   end_app
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [ -z "${KESTRO_OWN_DISPLAY:-}" ]; then
    exec bash "$repo/tests/support/with_own_display.sh" \
        bash "$repo/tests/support/with_window_manager.sh" bash "$0" "$@"
fi

app_pid=""
app_is_exe=""

start_app()
{
    local app scratch="$2"
    app="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    if [ "${app##*.}" = exe ]; then
        app_is_exe=1
        cp -a "${WINEPREFIX:-$repo/build-windows/wine}" "$scratch/wine"
        export WINEPREFIX="$scratch/wine" WINEARCH=win64 WINEDEBUG=-all
        export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
        (cd "$(dirname "$app")" && exec /usr/lib/wine/wine64 "$app") >"$scratch/app.log" 2>&1 &
    else
        mkdir -p "$scratch/home"
        HOME="$scratch/home" "$app" >"$scratch/app.log" 2>&1 &
    fi
    app_pid=$!
    window=""
    for _ in $(seq 120); do
        window="$(xdotool search --onlyvisible --name '^Zelto brastel [0-9.]*$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && return 0
        sleep 1
    done
    cat "$scratch/app.log" >&2
    echo "the application showed no window" >&2
    return 1
}

end_app()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$app_is_exe" ] && /usr/lib/wine/wineserver -k 2>/dev/null || true
}

#!/usr/bin/env bash
# Run by hand: the Windows application left idle under Wine with openbox, as
# idle_standalone.sh leaves the Linux one: a fresh Wine user, nothing
# connected, the pointer off the window. Reports the CPU of the application,
# of the Wine server and of the window manager, and the requests the
# application sends the window manager (client messages to the root window,
# by kind), all per second of the idle time.
#   bash idle_under_wine.sh <ZeltoBrastel.exe> [seconds, default 30]
#   WINEPREFIX   a made Wine prefix (default: build-windows/wine of scripts/windows.sh)
# Takes a copy of the prefix, so the stage's own is left as it was.
set -euo pipefail
source "$(dirname "$0")/app_on_own_display.sh"

seconds="${2:-30}"
scratch="$(mktemp -d)"
xev_pid=""
trap '[ -n "$xev_pid" ] && kill "$xev_pid" 2>/dev/null; end_app; rm -rf "$scratch"' EXIT

ticks="$(getconf CLK_TCK)"
cpu() { sed -e 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
pct() { awk -v a="$1" -v b="$2" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * (b - a) / t / s }'; }

# Client messages to the root window reach whoever listens to its substructure.
xev -root -event substructure >"$scratch/root-events.txt" 2>/dev/null &
xev_pid=$!

start_app "$1" "$scratch"
xdotool mousemove 1910 1070
sleep 10    # start-up over

server_pid=""
for p in $(pgrep -x "wineserver(64)?"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server_pid="$p"
done
wm_pid="$(pgrep -n -x openbox -P "$PPID")"     # started by with_window_manager.sh

messages() { grep -c '^ClientMessage' "$scratch/root-events.txt" || true; }
wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$app_pid/task/$1/status"; }
declare -A thread_cpu thread_wakes
for t in /proc/"$app_pid"/task/*; do
    id="$(basename "$t")"
    thread_cpu[$id]="$(cpu "$app_pid/task/$id")" thread_wakes[$id]="$(wakes "$id")"
done
a0="$(cpu "$app_pid")" s0="$(cpu "$server_pid")" w0="$(cpu "$wm_pid")" m0="$(messages)"
lines0="$(wc -l <"$scratch/root-events.txt")"
sleep "$seconds"
a1="$(cpu "$app_pid")" s1="$(cpu "$server_pid")" w1="$(cpu "$wm_pid")" m1="$(messages)"

echo "idle under Wine with openbox, ${seconds} s (load average $(cut -d' ' -f1 /proc/loadavg)):"
echo "  application $(pct "$a0" "$a1") %, Wine server $(pct "$s0" "$s1") %, openbox $(pct "$w0" "$w1") % of one core"
for t in /proc/"$app_pid"/task/*; do
    id="$(basename "$t")"
    used="$(pct "${thread_cpu[$id]:-0}" "$(cpu "$app_pid/task/$id")")"
    per_second="$(awk -v a="${thread_wakes[$id]:-0}" -v b="$(wakes "$id")" -v s="$seconds" 'BEGIN { printf "%.0f", (b - a) / s }')"
    [ "$used" != "0.0" ] || [ "$per_second" != "0" ] \
        && echo "    thread $id ($(cat "$t/comm")): $used %, $per_second wake-ups a second"
done
awk -v s="$seconds" -v m="$(( m1 - m0 ))" 'BEGIN { printf "  requests to the window manager: %.1f a second\n", m / s }'
tail -n +"$(( lines0 + 1 ))" "$scratch/root-events.txt" | { grep -A4 '^ClientMessage' || true; } \
    | sed -n 's/.*message_type 0x[0-9a-f]* (\([^)]*\)).*/\1/p' | sort | uniq -c | sed 's/^/    /'

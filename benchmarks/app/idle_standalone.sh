#!/usr/bin/env bash
# Run by hand: CPU of the real standalone, disconnected, left idle on an Xvfb
# display of its own, and of that Xvfb.
#   bash idle_standalone.sh <standalone binary> [seconds, default 60]
# A fresh user (scratch HOME): no settings, no saved state, nothing connected.
# CPU time comes from /proc/<pid>/stat of the application, each of its
# threads, and the X server, sampled after 5 s of start-up and at the end;
# wake-ups are each thread's voluntary context switches per second, a figure
# that does not depend on how loaded the machine is.
set -euo pipefail

app="$1"
seconds="${2:-60}"
scratch="$(mktemp -d)"
display=":$(( 90 + RANDOM % 400 ))"
xvfb_pid=""
app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

ticks="$(getconf CLK_TCK)"
# utime + stime of a /proc stat file, in clock ticks (the name may hold spaces).
cpu() { sed -e 's/^.*) //' "$1" | awk '{ print $12 + $13 }'; }

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
HOME="$scratch" DISPLAY="$display" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep 5
kill -0 "$app_pid" || { cat "$scratch/app.log" >&2; echo "the application exited" >&2; exit 1; }

wakes() { awk '/^voluntary_ctxt_switches/ { print $2 }' "$1/status"; }
user() { sed -e 's/^.*) //' "$1" | awk '{ print $12 }'; }

declare -A before before_wakes before_user
for t in /proc/"$app_pid"/task/*; do
    id="$(basename "$t")"
    before[$id]="$(cpu "$t/stat")"
    before_wakes[$id]="$(wakes "$t")"
    before_user[$id]="$(user "$t/stat")"
done
app0="$(cpu /proc/"$app_pid"/stat)"
x0="$(cpu /proc/"$xvfb_pid"/stat)"
load0="$(cut -d' ' -f1 /proc/loadavg)"
sleep "$seconds"
app1="$(cpu /proc/"$app_pid"/stat)"
x1="$(cpu /proc/"$xvfb_pid"/stat)"
load1="$(cut -d' ' -f1 /proc/loadavg)"

pct() { awk -v a="$1" -v b="$2" -v t="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * (b - a) / t / s }'; }
echo "standalone disconnected, idle ${seconds} s: application $(pct "$app0" "$app1") % of one core, Xvfb $(pct "$x0" "$x1") % (load average $load0 -> $load1)"
for t in /proc/"$app_pid"/task/*; do
    id="$(basename "$t")"
    name="$(cat "$t/comm")"
    [ "$id" = "$app_pid" ] && name="message thread"
    used="$(pct "${before[$id]:-0}" "$(cpu "$t/stat")")"
    in_user="$(pct "${before_user[$id]:-0}" "$(user "$t/stat")")"
    per_second="$(awk -v a="${before_wakes[$id]:-0}" -v b="$(wakes "$t")" -v s="$seconds" 'BEGIN { printf "%.0f", (b - a) / s }')"
    [ "$used" != "0.00" ] || [ "$per_second" != "0" ] \
        && echo "  thread $name: $used % ($in_user % in user space), $per_second wake-ups a second"
done
exit 0

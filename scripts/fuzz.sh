#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each
# on its seed corpus for a bounded time. A crash, a sanitizer report, a leak or
# a failed check is a finding: the script then exits non-zero and leaves the
# input that caused it in build-fuzz/findings/ (re-run it with
# build-fuzz/fuzz/fuzz_<target> <file>).
#   KESTRO_FUZZ_SECONDS  time per target (default 60)
#   KESTRO_FUZZ_SEED     libFuzzer's seed (default 1, so that a run can be
#                        repeated; 0 picks a new one each run, for hunting)
#   KESTRO_FUZZ_RUNS     inputs per target (default: a fixed count per target,
#                        so a run repeats exactly; -1 runs until the time is up)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

seconds="${KESTRO_FUZZ_SECONDS:-60}"
seed="${KESTRO_FUZZ_SEED:-1}"

# Inputs per target: about a minute's worth each on a loaded 8-core machine.
default_runs()
{
    case "$1" in
        decode_program_dump) echo 1000000 ;;
        session_messages)    echo 20000 ;;
        processor_state)     echo 2000 ;;
        session_scenarios)   echo 150 ;;
        *)                   echo -1 ;;
    esac
}
build_dir=build-fuzz
jobs="$(kestro_build_jobs)"

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ not found; install clang and libclang-rt-14-dev" >&2
    exit 1
fi
if ! command -v Xvfb >/dev/null; then
    echo "fuzz: Xvfb not found; install xvfb" >&2
    exit 1
fi

start=$(date +%s)
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DKESTRO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$jobs"
echo "fuzz: build took $(( $(date +%s) - start )) s"

mkdir -p "$build_dir/findings"
report="$build_dir/fuzz-report.txt"
: > "$report"
status=0
for source in fuzz/corpus/*/; do
    target="$(basename "$source")"
    binary="$build_dir/fuzz/fuzz_$target"
    [ -x "$binary" ] || continue

    # The seeds stay as they are in the repository; what the run adds goes to scratch.
    work="$(mktemp -d)"
    cp "$source"* "$work/"
    log="$build_dir/fuzz-$target.log"
    # Some targets start JUCE's GUI (the scenarios build the editor), so each runs
    # on a display of its own: JUCE would otherwise take the display set, or :0.0
    # when none is, and a server there going away would end the run with a
    # finding that is none.
    if ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
        bash tests/support/with_own_display.sh \
        "$binary" -max_total_time="$seconds" -seed="$seed" -runs="${KESTRO_FUZZ_RUNS:-$(default_runs "$target")}" -max_len=8192 -timeout=20 -rss_limit_mb=3072 \
                  -print_final_stats=1 -artifact_prefix="$build_dir/findings/$target-" \
                  "$work" >"$log" 2>&1; then
        result=ok
    else
        result=FINDING
        status=1
        grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$log" | head -20 >&2 || true
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    corpus="$(ls "$work" | wc -l)"
    echo "fuzz: $target: $result, ${runs:-0} executions in ${seconds} s, corpus $corpus inputs" | tee -a "$report"
    rm -rf "$work"
done

[ -s "$report" ] || { echo "fuzz: no target ran" >&2; exit 1; }
exit $status

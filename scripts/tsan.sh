#!/usr/bin/env bash
# Builds the session and processor tests under ThreadSanitizer (GCC, RelWithDebInfo)
# in build-tsan and runs them: the real worker thread, the emulated
# synthesizer's input thread, an audio thread and the message thread all run
# in them. Any race report fails the run (TSan exits with 66).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

build_dir=build-tsan
jobs="$(kestro_build_jobs)"

start=$(date +%s)
cmake -S . -B "$build_dir" -DKESTRO_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$jobs"
echo "tsan: build took $(( $(date +%s) - start )) s"

scratch_home="$(mktemp -d)"
trap 'rm -rf "$scratch_home"' EXIT
cd "$build_dir/hardening"
# The soak runs shorter here: ThreadSanitizer slows every thread down.
HOME="$scratch_home" KESTRO_SOAK_SECONDS="${KESTRO_TSAN_SOAK_SECONDS:-20}" \
TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j"$(nproc)" --timeout 900

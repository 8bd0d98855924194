#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the main
# suite, then the ThreadSanitizer build of the session and processor tests and
# the fuzz targets, then the Windows cross build run under Wine (each in its
# own build folder). Any failure or finding of any stage fails the script; the
# main suite's CTest summary closes the output.
#   KESTRO_HARDENING=0   main suite only
#   KESTRO_WINDOWS=0     no Windows stage
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

kestro_install_packages
kestro_configure_and_build build

# The tests write settings and backups; keep them out of the real home folder.
scratch_home="$(mktemp -d)"
trap 'rm -rf "$scratch_home"' EXIT

set +e
(cd build && HOME="$scratch_home" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j"$(nproc)" --timeout 600) 2>&1 | tee build/ctest-main.log
main_status=${PIPESTATUS[0]}

results=()
status=$main_status
if [ "${KESTRO_HARDENING:-1}" != 0 ]; then
    stages=(tsan fuzz)
    [ "${KESTRO_WINDOWS:-1}" != 0 ] && stages+=(windows)
    for stage in "${stages[@]}"; do
        stage_start=$(date +%s)
        bash "scripts/$stage.sh"
        stage_status=$?
        [ $stage_status -eq 0 ] && outcome=passed || { outcome=FAILED; status=1; }
        results+=("$stage: $outcome in $(( $(date +%s) - stage_start )) s")
    done
fi
set -e

echo
for line in "${results[@]}"; do echo "$line"; done
[ -f build-fuzz/fuzz-report.txt ] && [ "${KESTRO_HARDENING:-1}" != 0 ] && cat build-fuzz/fuzz-report.txt
echo "Main suite:"
grep -E "tests passed|tests failed|Total Test time" build/ctest-main.log || true
exit $status

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

kestro_install_packages
kestro_configure_and_build build

# The tests write settings and backups; keep them out of the real home folder.
scratch_home="$(mktemp -d)"
trap 'rm -rf "$scratch_home"' EXIT
cd build
HOME="$scratch_home" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j"$(nproc)" --timeout 600

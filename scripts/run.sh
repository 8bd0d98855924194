#!/usr/bin/env bash
# Installs what is needed, builds the application (and nothing else: no test
# or benchmark) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

kestro_install_packages
echo "run: building the application only (target XDKestro_Standalone, no tests); its window opens when the build is done."
kestro_configure_and_build build XDKestro_Standalone
exec "build/XDKestro_artefacts/RelWithDebInfo/Standalone/ZeltoBrastel" "$@"

#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

kestro_install_packages
kestro_configure_and_build build
exec "build/XDKestro_artefacts/RelWithDebInfo/Standalone/ZeltoBrastel" "$@"

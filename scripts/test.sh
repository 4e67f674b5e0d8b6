#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen; no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
export QT_QPA_PLATFORM=offscreen MELODRIFT_AUDIO=null
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300

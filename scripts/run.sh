#!/usr/bin/env bash
# Installs what is missing, builds and starts Melodrift 2 (the tests are not built).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build Melodrift2
exec build/Melodrift2 "$@"

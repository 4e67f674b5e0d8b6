#!/usr/bin/env bash
# Installs what is missing, builds and starts Melodrift 2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/Melodrift2 "$@"

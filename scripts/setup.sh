#!/usr/bin/env bash
# Installs whatever Debian packages are missing and builds into a build folder.
# Usage: scripts/setup.sh [build-dir [target ...]]
# Without targets everything is built: the programs, the tests and their helpers.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift || true

# ca-certificates: the real service hosts are reached over https.
# curl: the transfer and download benchmarks measure against it.
# nghttp2-proxy: an https front that speaks HTTP/2, for the tests of what the
# program asks of such a server.
PACKAGES=(cmake g++ make pkg-config ca-certificates curl qt6-base-dev libmpv-dev libgumbo-dev
          libgtest-dev libgmock-dev libcpp-httplib-dev fonts-nanum nghttp2-proxy zlib1g-dev libbrotli-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=()
  [ "$(id -u)" -eq 0 ] || SUDO=(sudo)
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  # Through env, so that sudo does not drop the variable.
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_EXTRA:-} >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target "$@"
else
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi

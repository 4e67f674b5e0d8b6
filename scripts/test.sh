#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen; no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
export QT_QPA_PLATFORM=offscreen MELODRIFT_AUDIO=null MELODRIFT_TEST=1
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300

# Then each test binary once more, whole and in a shuffled order, as a
# developer runs one while debugging: a test that leans on what an earlier
# one left behind, or leaves something behind itself, passes alone under
# ctest but fails here. The seed is in each log, to run the same order again.
logs=whole-runs
rm -rf "$logs"
mkdir -p "$logs"
run_whole() {
  local binary=$1 name
  name=$(basename "$binary")
  if ! timeout 900 "$binary" --gtest_shuffle >"$logs/$name.log" 2>&1; then
    echo "$name" >>"$logs/FAILED"
  fi
}
export -f run_whole
export logs
find tests -maxdepth 1 -type f -executable -name '*_test' | sort |
  xargs -P "$(nproc)" -I{} bash -c 'run_whole "$1"' _ {}
if [ -s "$logs/FAILED" ]; then
  while read -r name; do
    echo "=== $name failed when run whole and shuffled:"
    grep -E '^Note: Randomizing|\[  FAILED  \]|Failure|left the process' "$logs/$name.log" | head -40 || true
    tail -n 5 "$logs/$name.log"
  done < <(sort "$logs/FAILED")
  exit 1
fi
echo "Every test binary passed whole and shuffled."

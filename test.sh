#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the debug build, the address and
# undefined-behaviour sanitizer build, and short runs of the fuzzers (clang).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs="$(nproc)"
for preset in debug asan fuzz; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

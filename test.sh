#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the debug build, the address and
# undefined-behaviour sanitizer build, short runs of the fuzzers (clang), and the web build
# (WebAssembly under node), whose scenario runs are compared with the debug build's.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh web
jobs="$(nproc)"
for preset in debug asan fuzz web; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

#!/usr/bin/env bash
# Installs what is missing, builds the game and plays it in its window. Without a display (no
# DISPLAY or WAYLAND_DISPLAY), or with --headless, it plays the headless demo instead.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target haulage
if [ "${1:-}" = "--headless" ]; then
  shift
  exec build/release/haulage --headless --script assets/demo.scenario "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: playing the headless demo (assets/demo.scenario) instead of the window."
  exec build/release/haulage --headless --script assets/demo.scenario "$@"
fi
exec build/release/haulage "$@"

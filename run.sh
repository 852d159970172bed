#!/usr/bin/env bash
# Installs what is missing, builds the game and plays it in its window. Without a display (no
# DISPLAY or WAYLAND_DISPLAY), or with --headless, it plays the headless demo instead. With
# --web [--port N] it builds the browser's page and serves it on 127.0.0.1 (port 8080).
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--web" ]; then
  # The browser's build: the page built with Emscripten and served on 127.0.0.1, compressed.
  shift
  tools/install-deps.sh web
  cmake --preset web >/dev/null
  cmake --build --preset web -j"$(nproc)" --target haulage_page
  exec python3 tools/serve_web.py "$@" build/web/page
fi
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

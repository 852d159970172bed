#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
#   tools/install-deps.sh        the desktop build
#   tools/install-deps.sh web    the desktop build and the web build
set -euo pipefail
packages=(build-essential cmake pkg-config libsqlite3-dev nlohmann-json3-dev libglm-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang
          # the scene generators in tools/ and their checks in the test suite
          python3
          # the window, 3D view, on-screen UI, audio and vehicle physics
          libsdl2-dev libbullet-dev libimgui-dev libepoxy-dev libpng-dev fonts-dejavu-core
          # CI's screenshots: a virtual X display with Mesa's software renderer
          xvfb xauth libgl1-mesa-dri libglx-mesa0)
# The web build: Emscripten (with node, which runs its tests), GoogleTest's source, and Tcl,
# in which SQLite's generator of its one-file source is written (tools/fetch-web-deps.sh); the
# page's font cut down (tools/gen_ui_font.py), its server's brotli (tools/serve_web.py), and the
# browser tests' chromium, driven by puppeteer-core from npm (tests/web/package-lock.json).
web_packages=(emscripten googletest tcl python3-fonttools python3-brotli chromium)
case "${1:-}" in
  "") ;;
  web)
    packages+=("${web_packages[@]}")
    # npm comes with some builds of node; Debian packages it apart.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [web]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${missing[@]}"
fi
# The browser tests' node modules, exactly as the lockfile pins them (no browser download: they
# drive Debian's chromium), again whenever the lockfile changes.
if [ "${1:-}" = "web" ]; then
  web_tests="$(cd "$(dirname "$0")/../tests/web" && pwd)"
  if ! cmp -s "$web_tests/package-lock.json" "$web_tests/node_modules/.package-lock.json.installed"; then
    (cd "$web_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
    cp "$web_tests/package-lock.json" "$web_tests/node_modules/.package-lock.json.installed"
  fi
fi

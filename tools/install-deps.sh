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
# in which SQLite's generator of its one-file source is written (tools/fetch-web-deps.sh).
web_packages=(emscripten googletest tcl)
case "${1:-}" in
  "") ;;
  web) packages+=("${web_packages[@]}") ;;
  *)
    echo "usage: $0 [web]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"

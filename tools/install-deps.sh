#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libsqlite3-dev nlohmann-json3-dev libglm-dev
          libgtest-dev libgmock-dev libbenchmark-dev clang
          # the scene generators in tools/ and their checks in the test suite
          python3
          # the window, 3D view, on-screen UI, audio and vehicle physics
          libsdl2-dev libbullet-dev libimgui-dev libepoxy-dev libpng-dev fonts-dejavu-core
          # CI's screenshots: a virtual X display with Mesa's software renderer
          xvfb xauth libgl1-mesa-dri libglx-mesa0)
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

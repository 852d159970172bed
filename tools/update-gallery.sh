#!/usr/bin/env bash
# Copies the screenshot tour (build/screenshots/gallery/, written by `ctest --preset debug -R
# gallery`) into docs/screenshots/ for the README.
set -euo pipefail
cd "$(dirname "$0")/.."
src=build/screenshots/gallery
for aspect in 16x9 19.5x9; do
  [ -d "$src/$aspect" ] || {
    echo "no tour in $src/$aspect: run 'ctest --preset debug -R gallery' first" >&2
    exit 1
  }
done
mkdir -p docs/screenshots
for aspect in 16x9 19.5x9; do
  for f in "$src/$aspect"/*.png; do cp "$f" "docs/screenshots/${aspect}_$(basename "$f")"; done
done
echo "docs/screenshots/ updated from $src"

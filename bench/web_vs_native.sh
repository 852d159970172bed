#!/usr/bin/env bash
# How much longer a headless scenario takes in the web build, under node, than in the desktop
# build: both play it in turn, RUNS times each, and the fastest run of each counts (the
# machine's load only ever adds time). The web build's time includes node's start and the
# compiling of the module, which an empty scenario measures apart.
# Usage: bench/web_vs_native.sh [SCENARIO [RUNS [NATIVE_HAULAGE [WEB_HAULAGE_JS]]]]
set -euo pipefail
scenario="${1:-assets/demo.scenario}"
runs="${2:-10}"
native="${3:-build/release/haulage}"
web="${4:-build/web/haulage.js}"
empty="$(mktemp --suffix=.scenario)"
trap 'rm -f "$empty"' EXIT

seconds() {
  local start end
  start="$(date +%s.%N)"
  "$@" >/dev/null
  end="$(date +%s.%N)"
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
min() { printf '%s\n' "$@" | sort -g | head -n 1; }

native_times=() web_times=() start_times=()
for _ in $(seq "$runs"); do
  native_times+=("$(seconds "$native" --headless --script "$scenario")")
  web_times+=("$(seconds node "$web" --headless --script "$scenario")")
  start_times+=("$(seconds node "$web" --headless --script "$empty")")
done
n="$(min "${native_times[@]}")"
w="$(min "${web_times[@]}")"
s="$(min "${start_times[@]}")"
awk -v n="$n" -v w="$w" -v s="$s" 'BEGIN {
  printf "native %.3f s, web %.3f s (of which %.3f s starting), ratio %.2f, %.2f without the start\n",
         n, w, s, w / n, (w - s) / n }'

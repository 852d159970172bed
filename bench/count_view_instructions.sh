#!/usr/bin/env bash
# Instructions the window's drawing of the cargo driving view takes, which do not move with the
# machine's load as its time does: the benchmark run once under callgrind (its 120 warm-up frames
# and one measured frame), counting only inside the window's draw, with Mesa's software renderer
# rasterising in the same thread so that its work is counted too.
# Usage: bench/count_view_instructions.sh [BENCHMARK_BINARY]   (needs valgrind and xvfb-run)
set -euo pipefail
binary="${1:-build/release/bench/haulage_view_bench}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1280x720x24" \
  valgrind --tool=callgrind --smc-check=all-non-file --callgrind-out-file="$out" \
  --toggle-collect='*SdlWindow::draw*' "$binary" --benchmark_min_time=0.001 --benchmark_repetitions=1 \
  >/dev/null 2>&1
total="$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ && !found { gsub(",", "", $1); print $1; found = 1 }')"
echo "$total instructions in 121 frames, $((total / 121)) a frame"

#!/usr/bin/env bash
# Instructions a frame of the cargo driving view takes, which do not move with the machine's load
# as its time does. The benchmark runs under callgrind twice, with 120 and with 220 frames of
# warm-up before its one measured frame, counting only inside the window's draw, with Mesa's
# software renderer rasterising in the same thread so that its work is counted too (and the
# fragments not counted by the benchmark, which would cost a little); the
# difference over the 100 extra frames leaves out what happens once, such as compiling shaders.
# Usage: bench/count_view_instructions.sh [BENCHMARK_BINARY]   (needs valgrind and xvfb-run)
set -euo pipefail
binary="${1:-build/release/bench/haulage_view_bench}"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
count() {
  HAULAGE_VIEW_WARMUP="$1" HAULAGE_VIEW_UNCOUNTED=1 LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1280x720x24" \
    valgrind --tool=callgrind --smc-check=all-non-file --callgrind-out-file="$out" \
    --toggle-collect='*SdlWindow::draw*' "$binary" --benchmark_min_time=0.001 --benchmark_repetitions=1 \
    >/dev/null 2>&1
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ && !found { gsub(",", "", $1); print $1; found = 1 }'
}
short="$(count 120)"
long="$(count 220)"
echo "$(((long - short) / 100)) instructions a frame (frames 121 to 220 of level 1)"

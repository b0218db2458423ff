#!/usr/bin/env bash
# Instructions of every block of the speaker stage (two 2 s stereo responses, near and
# far, 48 kHz) under callgrind: mean, median, p99 and worst block, for each block size given.
# Load-independent beside the timed per-block figures of bench-versus-fluidsynth.sh.
#
# Usage: scripts/speaker-block-instructions.sh [build-dir] [block sizes, default 32]
# Builds lyr_bench_core if needed. A benchmark, not a test; about a minute a size.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$ROOT"

build="${1:-build}"
shift || true
sizes=("${@:-32}")
[ "${#sizes[@]}" -gt 0 ] || sizes=(32)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j2 --target lyr_bench_core >/dev/null

echo "| block | blocks | mean | median | p99 | worst |"
echo "|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
    rm -f "$work"/cg.*
    valgrind --tool=callgrind --collect-atstart=no --dump-instr=no --callgrind-out-file="$work/cg.%p" \
        "$build/bench/lyr_bench_core" --benchmark_filter="^speakerPairBlockInstructions/$size/" >/dev/null 2>"$work/log"
    # One dump a block; the dump at exit (collection off) counts nothing.
    grep -h '^totals:' "$work"/cg.*.* | awk '{ print $2 }' | sort -n >"$work/counts"
    awk -v size="$size" '{ v[NR] = $1; sum += $1 } END {
        p99 = int (0.99 * NR + 0.999999); if (p99 < 1) p99 = 1
        printf "| %d | %d | %d | %d | %d | %d |\n", size, NR, sum / NR, v[int ((NR + 1) / 2)], v[p99], v[NR] }' "$work/counts"
done

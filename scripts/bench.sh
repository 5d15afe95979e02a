#!/usr/bin/env bash
# Builds in release mode into build-bench and prints one table of figures:
# ours, the peer measured in the same run on the same input, and the ratio.
#   scripts/bench.sh [--run-seconds N] [Google Benchmark options...]
# --run-seconds: how long each live run (`run`'s peak memory, the idle rows of
# run, show and the desktop widget) is measured for (30 by default). The run
# takes about 13 times that plus three minutes (about 10 minutes), most of it
# in the live runs. Each figure is the median of 5 repetitions with their
# spread (half the range, as a share of the median; --benchmark_repetitions=N
# changes the count; the live rows take 3, those of show and the desktop
# widget each measured side by side with its peer), taken in a random order
# among the other benchmarks' repetitions, so that a busy spell of the machine falls on ours and on the
# peer alike. Google Benchmark's own report goes to
# build-bench/bench.log and build-bench/bench.json.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=30
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --run-seconds) seconds="${2:?--run-seconds needs a number}"; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DHS_BENCH=ON -DHS_TESTS=OFF >/dev/null
echo "bench: running (about $((26 * seconds + 120)) s; details in build-bench/bench.log)" >&2
HS_BENCH_RUN_SECONDS="$seconds" build-bench/bin/hs_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_color=false --benchmark_out=build-bench/bench.json --benchmark_out_format=json "${args[@]}" 2>build-bench/bench.log

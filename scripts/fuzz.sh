#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on, the whole tree instrumented) into build-fuzz,
# then runs each target for the given number of seconds, several at once.
#
#   scripts/fuzz.sh SECONDS [TARGET...]     (default: every target)
#
# Environment:
#   HS_FUZZ_JOBS         targets run at once (default 6; each uses one core)
#   HS_FUZZ_EXTRA_SEEDS  more seed folders, "target=folder:target=folder..."
#                        (for instance pictures made by other programs)
#
# Each target keeps its growing corpus in build-fuzz/corpus/TARGET and its log
# in build-fuzz/logs/TARGET.log; every crash, leak, time-out or too-large
# allocation is saved in build-fuzz/findings/TARGET/. A finding becomes a
# regression file under tests/data/fuzz/TARGET/ (named for what it shows),
# which the normal test run replays.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
SECONDS_PER_TARGET=$1
shift
JOBS=${HS_FUZZ_JOBS:-6}
BUILD="$PWD/build-fuzz"  # absolute: a target may change its working folder

FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer -gline-tables-only"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DHS_FUZZ=ON -DHS_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_C_FLAGS_RELEASE="-O1" -DCMAKE_CXX_FLAGS_RELEASE="-O1" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD" -j"$JOBS" --target hs_fuzz_all

declare -A DICT SEEDS
ALL=()
while read -r name dict seeds; do
  ALL+=("$name")
  DICT[$name]=$dict
  SEEDS[$name]=$seeds
done <"$BUILD/fuzz_targets.txt"
IFS=':' read -r -a extra <<<"${HS_FUZZ_EXTRA_SEEDS:-}"
for pair in "${extra[@]}"; do
  [ -n "$pair" ] && SEEDS[${pair%%=*}]+=" ${pair#*=}"
done

TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL[@]}")
mkdir -p "$BUILD/logs"

run_target() {
  local name=$1
  local exe="$BUILD/bin/${name}_fuzzer"
  [ -x "$exe" ] || { echo "fuzz: no target $name" >&2; return 1; }
  local corpus="$BUILD/corpus/$name" findings="$BUILD/findings/$name"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256
              -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/")
  [ "${DICT[$name]}" != "-" ] && args+=(-dict="${DICT[$name]}")
  local dirs=("$corpus")
  for d in ${SEEDS[$name]}; do [ -d "$d" ] && dirs+=("$(cd "$d" && pwd)"); done
  # Every finding is kept: libFuzzer stops at the first, so start again
  # until the time is used up.
  local end=$(( $(date +%s) + SECONDS_PER_TARGET ))
  : >"$BUILD/logs/$name.log"
  while [ "$(date +%s)" -lt "$end" ]; do
    local left=$(( end - $(date +%s) ))
    args[0]=-max_total_time=$left
    "$exe" "${args[@]}" "${dirs[@]}" >>"$BUILD/logs/$name.log" 2>&1 || true
  done
}

# The libraries' own process-long allocations (fontconfig's configuration)
# are not findings.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

running=0
for name in "${TARGETS[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-16s %12s %10s %8s %9s\n' target executions features corpus findings
for name in "${TARGETS[@]}"; do
  log="$BUILD/logs/$name.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2 + 0}')
  files=$(find "$BUILD/corpus/$name" -type f | wc -l)
  found=$(find "$BUILD/findings/$name" -type f | wc -l)
  printf '%-16s %12s %10s %8s %9s\n' "$name" "$execs" "${ft:-0}" "$files" "$found"
done

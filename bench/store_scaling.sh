#!/usr/bin/env bash
# How a counting pass of the statistics thread grows with the task store:
# one calendar file and one file per task (a vdir), at each size, each figure
# the median of REPEAT passes (3 by default), every pass in a process of its
# own with the store's pages in the page cache. Prints the Markdown table
# README's scaling table shows.
#   bench/store_scaling.sh [SIZE...]      (default: 1000 10000 100000 1000000)
# Needs build-bench (scripts/bench.sh builds it; so does this script when it
# is missing). The stores are written under ${TMPDIR:-/tmp} and removed at
# the end: the vdir of a million tasks takes about 4 GB and a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000 1000000)
repeat="${REPEAT:-3}"
tool=build-bench/bin/hs_store_scaling
if [ ! -x "$tool" ]; then
  scripts/setup.sh build-bench -DCMAKE_BUILD_TYPE=Release -DHS_BENCH=ON -DHS_TESTS=OFF >/dev/null
fi
scratch="$(mktemp -d "${TMPDIR:-/tmp}/store-scaling.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The median of REPEAT runs of a command, field by field (each run prints
# numbers on one line).
median_of() {
  local runs fields out="" i
  runs="$(for _ in $(seq "$repeat"); do "$@"; done)"
  fields=$(head -1 <<<"$runs" | wc -w)
  for i in $(seq "$fields"); do
    out+="$(cut -d' ' -f"$i" <<<"$runs" | sort -g | sed -n "$(((repeat + 1) / 2))p") "
  done
  echo "$out"
}

echo "| tasks | store | file size | pass | per task | peak memory added | per task | reading every file (floor) | pass / floor |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  for kind in file vdir; do
    store="$scratch/$kind-$n"
    "$tool" make "$kind" "$n" "$store"
    sync "$store" 2>/dev/null || true
    bytes=$(du -sb --apparent-size "$store" | cut -f1)
    read -r seconds kib _ < <(median_of "$tool" count "$store")
    read -r floor _ < <(median_of "$tool" floor "$store")
    awk -v n="$n" -v kind="$kind" -v bytes="$bytes" -v s="$seconds" -v kib="$kib" -v f="$floor" 'BEGIN {
      printf "| %d | %s | %.1f MiB | %.1f ms | %.2f us | %.1f MiB | %d B | %.2f ms | %.1f |\n",
        n, (kind == "file" ? "one file" : "one file per task"), bytes / 1048576, s * 1000, s * 1e6 / n,
        kib / 1024, kib * 1024 / n, f * 1000, (f > 0 ? s / f : 0) }'
    rm -rf "$store"
  done
done

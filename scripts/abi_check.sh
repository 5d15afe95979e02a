#!/usr/bin/env bash
# Compares the plug-in kit's ABI with the baseline kept in abi/: the
# platform library's exported functions and the types they use, as the
# kit's headers declare them, and the contract's own types (interfaces and
# records no library function takes), read from abi/contract_types.cpp
# built from the same headers. Fails on any change but an addition; an
# addition (the interface grew) is shown and passes, to be recorded with
# --update together with the minor version it brings.
#   scripts/abi_check.sh TREE WORK          TREE: an installed tree (lib/homescreen/libhsplatform.so,
#   scripts/abi_check.sh TREE WORK --update       include/homescreen-1); WORK: an empty folder
#
# Only the headers' declarations and the exported symbols count, so a
# build with sanitizers or another optimisation compares as a plain one.
# The baseline is made from a plain build's tree, e.g.
#   cmake -S . -B build-plain -DHS_TESTS=OFF && cmake --build build-plain
#   DESTDIR=$PWD/tree cmake --install build-plain --prefix /p
#   scripts/abi_check.sh tree/p "$(mktemp -d)" --update
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
tree=$1
work=$2
update=${3:-}
include=$tree/include/homescreen-1
library=$tree/lib/homescreen/libhsplatform.so
for file in "$library" "$include/host/home_screen.h"; do
  [ -e "$file" ] || { echo "abi_check: $file is missing" >&2; exit 1; }
done

# What the tools write into a corpus that does not belong to the ABI: the
# path it was read from.
dump() { abidw --no-corpus-path --no-show-locs --drop-private-types --headers-dir "$include" --out-file "$2" "$1"; }

c++ -std=c++20 -g -O0 -femit-class-debug-always -fno-eliminate-unused-debug-types -fPIC -shared \
  -ffile-prefix-map="$source"=. -I"$include" "$source/abi/contract_types.cpp" -o "$work/contract.so"
dump "$library" "$work/libhsplatform.abi"
dump "$work/contract.so" "$work/contract.abi"

if [ "$update" = --update ]; then
  cp "$work/libhsplatform.abi" "$work/contract.abi" "$source/abi/"
  echo "abi_check: the baseline in $source/abi is now this tree's"
  exit 0
fi

status=0
for corpus in libhsplatform contract; do
  rc=0
  abidiff --no-show-locs "$source/abi/$corpus.abi" "$work/$corpus.abi" >"$work/$corpus.diff" 2>&1 || rc=$?
  # abidiff's status is a bit set: 1 error, 2 usage, 4 a change, 8 an
  # incompatible change.
  if (( rc & 3 )); then
    echo "abi_check: abidiff could not compare $corpus: $(cat "$work/$corpus.diff")" >&2
    status=1
  elif (( rc & 8 )) || grep -Eq 'summary: ([1-9][0-9]* Removed|[0-9]+ Removed, [1-9][0-9]* Changed)' "$work/$corpus.diff"; then
    # abidiff flags a removal as incompatible, but a record's layout or a
    # method's place that changed only as a change: anything but an addition
    # breaks a band built against the baseline.
    echo "abi_check: $corpus: a change of the kit's ABI that breaks bands built against abi/$corpus.abi" \
         "(an incompatible one is a new major version):" >&2
    cat "$work/$corpus.diff" >&2
    status=1
  elif (( rc & 4 )); then
    echo "abi_check: $corpus: the interface grew; record it (scripts/abi_check.sh TREE WORK --update):"
    cat "$work/$corpus.diff"
  fi
done
exit "$status"

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. The build and the tests run HS_JOBS jobs at once, else
# the level CMake and CTest read themselves (CMAKE_BUILD_PARALLEL_LEVEL,
# CTEST_PARALLEL_LEVEL), else one per core.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build-asan -DHS_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cd build-asan
ctest --output-on-failure -j"${HS_JOBS:-${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}}" --timeout 300

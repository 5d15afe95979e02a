#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan and runs the tests
# that start threads: the statistics thread and its teardown during a pass,
# a notification or a wait, and the first pass that the host waits for; the
# clock's minute worker and its site lock; the host's loop taking data-change
# notifications from other threads; the kernel objects they use; the
# plug-ins' life-cycle stress; fonts readied on the platform's thread; the
# power band's watch of the bus and its readings.
#
#   scripts/tsan.sh [CTEST_REGEX]     (default: the thread tests below; "." runs every test)
#
# Environment: HS_JOBS (build and test jobs, default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${HS_JOBS:-6}
REGEX=${1:-'StatisticsLoop|StatisticsThread|FirstData|LoadedPlugin|TasksPlugin|Gnomon|Run\.|Render|PluginCycles|Event|Wait|Thread|Interlocked|Notif|Registry|TaskStore|Show|FontPreparation|Power'}

cmake -S . -B build-tsan -DHS_TSAN=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build-tsan -j"$JOBS"
cd build-tsan
# Every report fails its test; the second stack of a lock-order report helps.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:report_signal_unsafe=0:suppressions=$PWD/../scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
  ctest --output-on-failure -j"$JOBS" --timeout 600 -R "$REGEX" -E '^fuzz_replay'

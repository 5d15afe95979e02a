/*
 * Counts the process's threads and polls until the count reaches a given value or stops changing.
 */
#include "tests/support/threads.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace hs_test {

int ThreadCount() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

bool ThreadCountSettlesAt(int expected) {
    for (int i = 0; i < 5000; ++i) {
        if (ThreadCount() == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadCount() == expected;
}

// The wait ends at the first two equal counts, taken 2 ms apart, or after 100 rounds with the last
// one read.
int SettledThreadCount() {
    int count = ThreadCount();
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        int now = ThreadCount();
        if (now == count) break;
        count = now;
    }
    return count;
}

}  // namespace hs_test

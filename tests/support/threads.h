// The threads of the test process, for tests that check that objects end
// the threads they start.
#pragma once

namespace hs_test {
// Threads of this process (from /proc/self/task).
int ThreadCount();
// The platform's threads are detached: a thread that signalled its end may
// still be leaving the kernel for a moment. True once the count is `expected`
// (given a few seconds at most).
bool ThreadCountSettlesAt(int expected);
// The count once threads that earlier tests ended have gone.
int SettledThreadCount();
}  // namespace hs_test

// What a process holds, for tests that check that repeated work leaves
// nothing behind: open handles (registry keys left out), threads, and
// private memory.
#pragma once

#include <cstddef>

namespace tarnix::test {

struct ProcessCounts {
    int handles = 0;  // registry keys left out
    int threads = 0;
};

// Wine answers GetProcessHandleCount with 0, so the handle table is walked:
// every value that GetHandleInformation accepts is an open handle. Registry
// keys are not counted: Wine's filter graph leaves over a hundred of them
// open for every graph it builds.
int CountHandles();
int CountThreads();

// The counts once the threads have come down to `threadTarget` (the
// platform's worker threads end a little after the work that used them),
// or after about two seconds.
ProcessCounts SettledCounts(int threadTarget);

// The process's private bytes (committed memory of its own).
size_t PrivateBytes();

} // namespace tarnix::test

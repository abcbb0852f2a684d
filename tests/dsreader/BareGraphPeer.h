// The peer for tests that check that repeated opens of a movie leave
// nothing behind: what the platform itself keeps of the bare filter graphs
// that render the same file. Wine keeps a handle or so of every graph, so
// a reader's graphs may leave that much and no more.
#pragma once

#include "ProcessCounts.h"

#include <functional>
#include <string>

namespace tarnix::test {

struct BareGraphPeer {
    ProcessCounts start;        // after one warm-up of each
    ProcessCounts afterPeer;    // after `cycles` bare graphs
    ProcessCounts afterCycles;  // then after `cycles` runs of the work
};

// Runs `cycle` once and one bare graph once (the first open loads the
// platform's libraries and starts its lasting workers), then `cycles` bare
// graphs that render `file`, then `cycles` runs of `cycle`, with the
// settled counts between, into `counts`. COM is initialised around it all;
// when that fails, the failure is fatal (ASSERT_NO_FATAL_FAILURE stops the
// caller); a graph that cannot be built fails the test.
void MeasureBesideBareGraphs(const std::wstring& file, int cycles, const std::function<void()>& cycle,
                             BareGraphPeer& counts);

} // namespace tarnix::test

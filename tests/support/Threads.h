// Test helpers for code that cares which thread it runs on: a body run on a
// fresh thread of its own, and the COM state of the calling thread.
#pragma once

#include <windows.h>

#include <functional>

namespace tarnix::test {

// Runs `body` on a new thread and waits (at most two minutes) until it has
// ended; the test fails when it did not.
void RunOnNewThread(std::function<void()> body);

// S_OK when the calling thread has no COM (the probe's own initialisation
// is ended again), S_FALSE when it has COM of that apartment kind,
// RPC_E_CHANGED_MODE when it has the other kind.
HRESULT ProbeCom(DWORD apartment);

} // namespace tarnix::test

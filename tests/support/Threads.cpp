#include "Threads.h"

#include <tarnix/Thread.h>

#include <gtest/gtest.h>

#include <objbase.h>

namespace tarnix::test {

namespace {

constexpr DWORD kThreadWaitMs = 120000;

unsigned __stdcall RunBody(void* body)
{
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

} // namespace

void RunOnNewThread(std::function<void()> body)
{
    ScopedHandle thread = StartThread(&RunBody, &body);
    ASSERT_EQ(WaitForSingleObject(thread.get(), kThreadWaitMs), WAIT_OBJECT_0);
}

HRESULT ProbeCom(DWORD apartment)
{
    const HRESULT result = CoInitializeEx(nullptr, apartment);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result;
}

} // namespace tarnix::test

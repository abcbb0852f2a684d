// The process-wide set of sources being opened, which ends loops of a source
// that comes back to the codec (on DirectShow's threads as well as on any
// other): a second open of the same source waits for the first, and gives
// up when the first does not end.
#include "TOpeningSources.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarnix::codec {
namespace {

TEST(OpeningSources, ASecondOpenOfTheSameSourceWaitsForTheFirst)
{
    auto first = std::make_unique<TOpeningSources>(L"C:\\Movies\\Clip.avi", 0);
    ASSERT_TRUE(first->Entered());
    // Another thread, the same file in another spelling of case: refused
    // after its wait while the first open goes on.
    std::atomic<bool> entered{true};
    const DWORD start = GetTickCount();
    std::thread([&] { entered = TOpeningSources(L"c:\\movies\\CLIP.AVI", 200).Entered(); }).join();
    EXPECT_FALSE(entered.load());
    EXPECT_GE(GetTickCount() - start, 150u);
    // Other sources are not held up.
    EXPECT_TRUE(TOpeningSources(L"C:\\Movies\\Other.avi", 0).Entered());

    // A waiting open goes on as soon as the first one ends.
    std::thread waiter([&] { entered = TOpeningSources(L"C:\\Movies\\Clip.avi", 5000).Entered(); });
    Sleep(100);
    first.reset();
    waiter.join();
    EXPECT_TRUE(entered.load());
    EXPECT_TRUE(TOpeningSources(L"C:\\Movies\\Clip.avi", 0).Entered());
}

} // namespace
} // namespace tarnix::codec

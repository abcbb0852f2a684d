#include "TSampleQueue.h"

#include "EDSGetSampleError.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

namespace tarnix {

namespace {

constexpr DWORD kSampleTimeoutMs = 10000;  // the longest wait for a decoded sample
constexpr size_t kMinQueueDepth = 2;

} // namespace

TSampleQueue::TSampleQueue(size_t depth)
    : FRoomEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr)),
      FSampleEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      FDepth(std::max(kMinQueueDepth, depth))
{
}

bool TSampleQueue::WaitForRoom() noexcept
{
    return WaitForSingleObject(FRoomEvent.get(), INFINITE) == WAIT_OBJECT_0;
}

void TSampleQueue::PassRoom() noexcept
{
    if (FRoomEvent)
        SetEvent(FRoomEvent.get());
}

void TSampleQueue::Push(TSampleDataPtr sample, bool keepRoom)
{
    FQueue.push_back(std::move(sample));
    SetEvent(FSampleEvent.get());
    if (FQueue.size() < FDepth || keepRoom)
        SetEvent(FRoomEvent.get());
}

void TSampleQueue::PushEnd()
{
    FQueue.push_back(nullptr);
    SetEvent(FSampleEvent.get());
}

void TSampleQueue::Restart()
{
    FQueue.clear();
    SetEvent(FRoomEvent.get());
    ResetEvent(FSampleEvent.get());
    FEndReached = false;
    ++FGeneration;
}

void TSampleQueue::Clear() noexcept
{
    std::lock_guard lock(FLock);
    FQueue.clear();
}

TSampleDataPtr TSampleQueue::TakeOldest(bool remove, TSampleData** peeked)
{
    if (FEndReached)
        return nullptr;
    const DWORD startTick = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - startTick;
        if (waited >= kSampleTimeoutMs ||
            WaitForSingleObject(FSampleEvent.get(), kSampleTimeoutMs - waited) != WAIT_OBJECT_0)
            throw EDSGetSampleError(kMsgErrorOccurred);

        std::lock_guard lock(FLock);
        // The event is set again whenever an entry stays queued, so the
        // queue is not empty here; should it be, the wait goes on.
        if (FQueue.empty())
            continue;
        if (!remove) {
            *peeked = FQueue.front().get();  // null: the end marker, which stays for Take
            SetEvent(FSampleEvent.get());
            return nullptr;
        }
        TSampleDataPtr oldest = std::move(FQueue.front());
        FQueue.pop_front();
        if (oldest) {
            SetEvent(FRoomEvent.get());
            if (!FQueue.empty())
                SetEvent(FSampleEvent.get());
        } else {
            FEndReached = true;
        }
        return oldest;
    }
}

TSampleData* TSampleQueue::Peek()
{
    TSampleData* peeked = nullptr;
    TakeOldest(false, &peeked);
    return peeked;
}

TSampleDataPtr TSampleQueue::Take()
{
    return TakeOldest(true, nullptr);
}

} // namespace tarnix

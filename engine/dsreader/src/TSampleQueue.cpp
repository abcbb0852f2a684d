/*
 * Passes samples from a delivering thread to a reading one through a deque and a single room flag,
 * both under FQueueLock. WaitForRoom uses the flag up; Push, PassRoom, Restart or taking a sample
 * sets it again. Peek and Take share TakeOldest, which turns a taken null entry into the end flag.
 */
#include "TSampleQueue.h"

#include "EDSGetSampleError.h"

#include <algorithm>

namespace tarnix {

namespace {

constexpr DWORD kSampleTimeoutMs = 10000;  // the longest wait for a decoded sample
constexpr size_t kMinQueueDepth = 2;

} // namespace

TSampleQueue::TSampleQueue(size_t depth) : FDepth(std::max(kMinQueueDepth, depth))
{
}

void TSampleQueue::WaitForRoom() noexcept
{
    std::unique_lock hold(FQueueLock);
    FRoomChanged.Wait(hold, [this] { return FRoom; });
    // Cleared under the same lock, so several grants before one wait still let only one delivery
    // through.
    FRoom = false;
}

void TSampleQueue::PassRoom() noexcept
{
    std::lock_guard hold(FQueueLock);
    FRoom = true;
    FRoomChanged.WakeOne();
}

void TSampleQueue::Push(TSampleDataPtr sample, bool keepRoom)
{
    std::lock_guard hold(FQueueLock);
    FQueue.push_back(std::move(sample));
    FSampleQueued.WakeOne();
    // At depth 2 the first sample leaves room, the second does not until one is taken.
    if (FQueue.size() < FDepth || keepRoom) {
        FRoom = true;
        FRoomChanged.WakeOne();
    }
}

void TSampleQueue::PushEnd()
{
    std::lock_guard hold(FQueueLock);
    FQueue.push_back(nullptr);
    FSampleQueued.WakeOne();
}

void TSampleQueue::Restart()
{
    std::lock_guard hold(FQueueLock);
    FQueue.clear();
    FRoom = true;
    FRoomChanged.WakeOne();
    FEndReached = false;
    ++FGeneration;
}

void TSampleQueue::MarkEnded() noexcept
{
    std::lock_guard hold(FQueueLock);
    FEndReached = true;
}

uint32_t TSampleQueue::Generation() noexcept
{
    std::lock_guard hold(FQueueLock);
    return FGeneration;
}

void TSampleQueue::Clear() noexcept
{
    // Declared outside the inner block, so the samples are freed after the lock is released.
    std::deque<TSampleDataPtr> gone;
    {
        std::lock_guard hold(FQueueLock);
        gone.swap(FQueue);
    }
}

TSampleDataPtr TSampleQueue::TakeOldest(bool remove, TSampleData** peeked)
{
    std::unique_lock hold(FQueueLock);
    // Checked before the wait: with the marker gone, an empty queue would run into the timeout and
    // throw.
    if (FEndReached)
        return nullptr;
    if (!FSampleQueued.WaitFor(hold, kSampleTimeoutMs, [this] { return !FQueue.empty(); }))
        throw EDSGetSampleError(kMsgErrorOccurred);
    if (!remove) {
        *peeked = FQueue.front().get();  // null: the end marker, which stays for Take
        return nullptr;
    }
    TSampleDataPtr oldest = std::move(FQueue.front());
    FQueue.pop_front();
    if (oldest) {
        FRoom = true;
        FRoomChanged.WakeOne();
    } else {
        FEndReached = true;
    }
    return oldest;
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

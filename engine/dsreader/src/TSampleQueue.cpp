#include "TSampleQueue.h"

#include "EDSGetSampleError.h"

#include <algorithm>

namespace tarnix {

namespace {

constexpr DWORD kSampleTimeoutMs = 10000;  // the longest wait for a decoded sample
constexpr size_t kMinQueueDepth = 2;

// Holds a slim lock exclusively for a scope.
class TExclusive {
public:
    explicit TExclusive(SRWLOCK& lock) noexcept : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~TExclusive() { ReleaseSRWLockExclusive(&lock_); }
    TExclusive(const TExclusive&) = delete;
    TExclusive& operator=(const TExclusive&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace

TSampleQueue::TSampleQueue(size_t depth) : FDepth(std::max(kMinQueueDepth, depth))
{
}

bool TSampleQueue::WaitForRoom() noexcept
{
    TExclusive hold(FQueueLock);
    while (!FRoom) {
        if (!SleepConditionVariableSRW(&FRoomChanged, &FQueueLock, INFINITE, 0))
            return false;
    }
    FRoom = false;
    return true;
}

void TSampleQueue::PassRoom() noexcept
{
    TExclusive hold(FQueueLock);
    FRoom = true;
    WakeConditionVariable(&FRoomChanged);
}

void TSampleQueue::Push(TSampleDataPtr sample, bool keepRoom)
{
    TExclusive hold(FQueueLock);
    FQueue.push_back(std::move(sample));
    WakeConditionVariable(&FSampleQueued);
    if (FQueue.size() < FDepth || keepRoom) {
        FRoom = true;
        WakeConditionVariable(&FRoomChanged);
    }
}

void TSampleQueue::PushEnd()
{
    TExclusive hold(FQueueLock);
    FQueue.push_back(nullptr);
    WakeConditionVariable(&FSampleQueued);
}

void TSampleQueue::Restart()
{
    TExclusive hold(FQueueLock);
    FQueue.clear();
    FRoom = true;
    WakeConditionVariable(&FRoomChanged);
    FEndReached = false;
    ++FGeneration;
}

void TSampleQueue::MarkEnded() noexcept
{
    TExclusive hold(FQueueLock);
    FEndReached = true;
}

uint32_t TSampleQueue::Generation() noexcept
{
    TExclusive hold(FQueueLock);
    return FGeneration;
}

void TSampleQueue::Clear() noexcept
{
    std::deque<TSampleDataPtr> gone;
    {
        TExclusive hold(FQueueLock);
        gone.swap(FQueue);
    }
}

TSampleDataPtr TSampleQueue::TakeOldest(bool remove, TSampleData** peeked)
{
    TExclusive hold(FQueueLock);
    if (FEndReached)
        return nullptr;
    const DWORD startTick = GetTickCount();
    while (FQueue.empty()) {
        const DWORD waited = GetTickCount() - startTick;
        if (waited >= kSampleTimeoutMs ||
            (!SleepConditionVariableSRW(&FSampleQueued, &FQueueLock, kSampleTimeoutMs - waited, 0) &&
             GetLastError() != ERROR_TIMEOUT))
            throw EDSGetSampleError(kMsgErrorOccurred);
    }
    if (!remove) {
        *peeked = FQueue.front().get();  // null: the end marker, which stays for Take
        return nullptr;
    }
    TSampleDataPtr oldest = std::move(FQueue.front());
    FQueue.pop_front();
    if (oldest) {
        FRoom = true;
        WakeConditionVariable(&FRoomChanged);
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

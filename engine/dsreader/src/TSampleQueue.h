// The short queue between a grabber's streaming thread and its reader: the
// decoded samples oldest first (a null entry marks the end of the stream),
// the two auto-reset events that hand the turn from one side to the other,
// the end flag, and the seek generation that tells a sample prepared
// before a seek from one after it.
//
// The streaming thread waits for room before it delivers; it may queue up
// to the depth and then waits again, except while the owner says it must
// not wait (a seek, the destruction). The reader waits at most 10 s for a
// sample. Lock() guards whatever state the owner keeps beside the queue
// (the owner takes it around its own fields and its calls of Push, PushEnd,
// Restart and MarkEnded); the queue itself has a slim lock of its own,
// never held while Lock() is taken.
//
// The turn passes through condition variables, not events: on this
// platform every SetEvent and every wait on an event is a round trip to
// the Wine server, about eight of them a frame, and the kernel's share of
// an MJPEG read came to a quarter of its time (measured with perf); Wine's
// condition variables wait in the process.
#pragma once

#include "TSampleData.h"

#include <tarnix/Lock.h>

#include <windows.h>

#include <cstdint>
#include <deque>

namespace tarnix {

class TSampleQueue {
public:
    // At least two deep.
    explicit TSampleQueue(size_t depth);

    TSampleQueue(const TSampleQueue&) = delete;
    TSampleQueue& operator=(const TSampleQueue&) = delete;

    TCriticalSection& Lock() noexcept { return FLock; }
    // The most samples queued before the streaming thread waits.
    size_t Depth() const noexcept { return FDepth; }

    // Streaming thread: waits without limit for room.
    void WaitForRoom() noexcept;
    // Lets the next delivery through: after a sample that was dropped, and
    // for every delivery during the destruction.
    void PassRoom() noexcept;
    // Under Lock(): appends a sample; the next delivery may follow at once
    // while fewer than the depth are queued or when `keepRoom`.
    void Push(TSampleDataPtr sample, bool keepRoom);
    // Under Lock(): the end marker; it never waits for room.
    void PushEnd();

    // Reader: the oldest entry, left queued (the queue owns it); null at the
    // end of the stream. Waits at most 10 s for one, then raises
    // EDSGetSampleError "エラーが発生しました".
    TSampleData* Peek();
    // Reader: the oldest entry, handed over; null at the end of the stream
    // (from then on null at once, until Restart). The same wait.
    TSampleDataPtr Take();

    // Under Lock(): empties the queue for a new position: room for the
    // streaming thread, no sample, not ended, a new generation.
    void Restart();
    // Under Lock(): the stream reports its end until the next Restart.
    void MarkEnded() noexcept;
    uint32_t Generation() noexcept;
    // Frees every queued sample.
    void Clear() noexcept;

private:
    TSampleDataPtr TakeOldest(bool remove, TSampleData** peeked);

    TCriticalSection FLock;
    TLock FQueueLock;  // guards everything below
    TCondition FRoomChanged;
    TCondition FSampleQueued;
    bool FRoom = true;  // the streaming thread may deliver another sample (taken by the one that waits)
    size_t FDepth;
    std::deque<TSampleDataPtr> FQueue;  // oldest first; null is the end marker
    bool FEndReached = false;           // the end marker was taken, or the last seek failed
    uint32_t FGeneration = 0;           // counts restarts
};

} // namespace tarnix

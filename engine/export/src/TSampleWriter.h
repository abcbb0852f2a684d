// The export's writer thread. The export reads the next picture (or audio
// chunk) from the plug-in into one of a few buffers of this class while the
// thread writes the ones handed over before, so that reading and writing
// overlap. The plug-in is never called here: only the export's own thread
// calls it.
//
// Promises:
// - Samples reach the AVI writer in the order they were handed over, each
//   with the stream, position, size and flags it was given: the file is
//   the same as if the export had written them itself.
// - Memory is the buffers made at the start, never more.
// - The first failure of the thread (a TAviStream::Write that throws, of
//   whatever type) ends the writing: nothing handed over afterwards, nor
//   anything still waiting, is written. The export's thread gets the same
//   exception from its next call of NextBuffer, Write or Finish.
// - The destructor writes what was handed over and is still waiting (unless
//   a write failed), then ends the thread; nothing of this class outlives
//   it. It never throws, so an export that ends by an exception (a Stop, a
//   plug-in's fault) leaves a file with every sample handed over.
//
// While the thread runs, the AVI file and its streams belong to it; the
// export touches them only when nothing is waiting (before the first Write,
// after Finish).
//
// The lock and the two conditions are the suite's TLock and TCondition
// (the platform's slim reader/writer lock and condition variables): they
// hold no handle and need no clean-up, so an export leaves nothing behind
// however it ends.
#pragma once

#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace tarnix {

class TAviStream;

class TSampleWriter {
public:
    // `buffers` buffers (at least 2) of `bufferBytes` each, zero-filled, and
    // the thread. Throws std::bad_alloc when the buffers do not fit, and
    // tarnix::Error when the thread cannot start.
    //
    // The buffers are pages of their own from the system, which come
    // zero-filled and are mapped when first written, so the export's first
    // frame does not wait for them to be cleared (three buffers of a
    // 1920x1080 picture are 18.7 MB: clearing them took 12 ms).
    TSampleWriter(size_t buffers, size_t bufferBytes);
    ~TSampleWriter();
    TSampleWriter(const TSampleWriter&) = delete;
    TSampleWriter& operator=(const TSampleWriter&) = delete;

    // The buffer to fill with the next sample: the one the thread finished
    // longest ago, waiting while every buffer is still to be written. Until
    // Write hands it over, the same buffer comes back.
    uint8_t* NextBuffer();
    // The buffer handed over last, still holding what it was given (the
    // thread only reads buffers); nullptr before the first Write.
    const uint8_t* LastBuffer() const { return last_; }
    size_t BufferBytes() const { return bufferBytes_; }

    // Hands NextBuffer's buffer to the thread, which then calls
    // stream.Write(start, samples, buffer, bytes, flags).
    void Write(TAviStream& stream, int32_t start, int32_t samples, uint32_t bytes, uint32_t flags);

    // Waits until everything handed over is written.
    void Finish();

private:
    struct PagesFree {
        void operator()(uint8_t* pages) const noexcept { VirtualFree(pages, 0, MEM_RELEASE); }
    };
    struct Slot {
        std::unique_ptr<uint8_t, PagesFree> data;
        TAviStream* stream = nullptr;
        int32_t start = 0;
        int32_t samples = 0;
        uint32_t bytes = 0;
        uint32_t flags = 0;
    };

    static unsigned __stdcall ThreadMain(void* self);
    void Run() noexcept;
    // With the lock held: rethrows the thread's failure.
    void ThrowIfFailed() const;

    const size_t bufferBytes_;
    std::vector<Slot> slots_;
    const uint8_t* last_ = nullptr;

    TLock lock_;
    TCondition queued_;  // the thread waits for work or the end
    TCondition freed_;   // the export waits for a buffer or the end of the work
    uint64_t handedOver_ = 0;  // samples handed over; the next buffer is slots_[handedOver_ % size]
    uint64_t done_ = 0;        // samples written (or dropped after a failure)
    bool ending_ = false;
    std::exception_ptr failure_;

    ScopedHandle thread_;  // last: it starts when everything above exists
};

} // namespace tarnix

// The blocks that a grabber copies its samples into, handed out again once
// the reader has freed them. A decoded 1920x1080 picture is a 3 MB block,
// and this platform's heap maps every block of that size afresh and unmaps
// it when it is freed (measured with strace: an mmap and a munmap of
// 3,145,728 bytes for every frame, and perf put page faults and unmapping
// among the largest costs of a 1080p read). Kept blocks are reused as they
// are: their old bytes are overwritten by the next copy.
//
// A block remembers its pool, so it may be freed on any thread and after
// the grabber that took it is gone.
#pragma once

#include <tarnix/Lock.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnix {

class TSampleBlockPool;

// Frees a sample's block: back to its pool when it came from one, else
// delete[].
struct TSampleBlockReturn {
    std::shared_ptr<TSampleBlockPool> Pool;
    size_t Bytes = 0;
    void operator()(uint8_t* block) const noexcept;
};

using TSampleBytes = std::unique_ptr<uint8_t[], TSampleBlockReturn>;

class TSampleBlockPool : public std::enable_shared_from_this<TSampleBlockPool> {
public:
    // Keeps at most `keep` free blocks.
    static std::shared_ptr<TSampleBlockPool> Make(size_t keep);

    // A block of exactly `bytes` bytes (at least 1), a kept one when there is
    // one of that size; its contents are whatever was there. Kept blocks of
    // another size (the stream's format changed) are freed.
    TSampleBytes Take(size_t bytes);

    // Free blocks held now (for tests).
    size_t Kept() const noexcept;

    // Called by TSampleBlockReturn.
    void Give(uint8_t* block, size_t bytes) noexcept;

    TSampleBlockPool(const TSampleBlockPool&) = delete;
    TSampleBlockPool& operator=(const TSampleBlockPool&) = delete;
    ~TSampleBlockPool();

private:
    explicit TSampleBlockPool(size_t keep);

    mutable TLock lock_;
    size_t keep_;
    size_t bytes_ = 0;  // the size of every kept block
    std::vector<uint8_t*> free_;
};

} // namespace tarnix

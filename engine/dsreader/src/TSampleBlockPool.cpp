/*
 * Recycles sample blocks of one size at a time. Take hands out a kept block or allocates one, and
 * its deleter, TSampleBlockReturn, brings it back through Give. Each block handed out holds a
 * reference to the pool, which therefore outlives it. The lock covers the free list and the
 * current size; allocating and deleting happen outside it.
 */
#include "TSampleBlockPool.h"

#include <algorithm>
#include <mutex>

namespace tarnix {

void TSampleBlockReturn::operator()(uint8_t* block) const noexcept
{
    if (!block)
        return;
    if (Pool)
        Pool->Give(block, Bytes);
    else
        delete[] block;
}

std::shared_ptr<TSampleBlockPool> TSampleBlockPool::Make(size_t keep)
{
    return std::shared_ptr<TSampleBlockPool>(new TSampleBlockPool(keep));
}

TSampleBlockPool::TSampleBlockPool(size_t keep) : keep_(keep)
{
    free_.reserve(keep_);
}

TSampleBlockPool::~TSampleBlockPool()
{
    for (uint8_t* block : free_)
        delete[] block;
}

TSampleBytes TSampleBlockPool::Take(size_t bytes)
{
    bytes = std::max<size_t>(bytes, 1);
    uint8_t* block = nullptr;
    std::vector<uint8_t*> stale;
    {
        std::lock_guard hold(lock_);
        // A new size retires the old blocks. Going from 100 to 200 bytes frees the kept ones here,
        // while a 100-byte block still in use is deleted when Give sees the mismatch.
        if (bytes != bytes_) {
            stale.swap(free_);
            bytes_ = bytes;
        } else if (!free_.empty()) {
            block = free_.back();
            free_.pop_back();
        }
    }
    for (uint8_t* old : stale)
        delete[] old;
    if (!block)
        block = new uint8_t[bytes];  // not zeroed: the copy overwrites every byte
    return TSampleBytes(block, TSampleBlockReturn{shared_from_this(), bytes});
}

size_t TSampleBlockPool::Kept() const noexcept
{
    std::lock_guard hold(lock_);
    return free_.size();
}

void TSampleBlockPool::Give(uint8_t* block, size_t bytes) noexcept
{
    {
        std::lock_guard hold(lock_);
        if (bytes == bytes_ && free_.size() < keep_) {
            // The vector never grows past keep_, reserved below.
            free_.push_back(block);
            return;
        }
    }
    delete[] block;
}

} // namespace tarnix

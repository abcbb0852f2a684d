// The grabber's sample blocks: a freed block is handed out again instead of
// a fresh one, only for the same size and only as many as the pool keeps,
// and a block freed after its grabber's pool went is freed all the same.
#include "TSampleBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarnix {
namespace {

constexpr size_t kPicture = 1920 * 1080 * 3 / 2;  // one 1080p I420 picture

TEST(SampleBlockPool, AFreedBlockOfTheSameSizeIsHandedOutAgain)
{
    auto pool = TSampleBlockPool::Make(2);
    TSampleBytes first = pool->Take(kPicture);
    uint8_t* const where = first.get();
    std::memset(where, 0x5a, kPicture);
    first.reset();
    EXPECT_EQ(pool->Kept(), 1u);
    TSampleBytes again = pool->Take(kPicture);
    EXPECT_EQ(again.get(), where);
    EXPECT_EQ(pool->Kept(), 0u);
    // Handed out as it was: the next copy overwrites it.
    EXPECT_EQ(again[kPicture - 1], 0x5a);
}

TEST(SampleBlockPool, KeepsNoMoreThanItsLimitAndNothingOfAnotherSize)
{
    auto pool = TSampleBlockPool::Make(2);
    std::vector<TSampleBytes> out;
    for (int i = 0; i < 4; ++i)
        out.push_back(pool->Take(kPicture));
    out.clear();
    EXPECT_EQ(pool->Kept(), 2u);

    // The format changed: the kept blocks of the old size go, and a freed
    // block of the old size is not kept.
    TSampleBytes old = pool->Take(kPicture);  // the last block of the old size
    TSampleBytes smaller = pool->Take(kPicture / 4);
    EXPECT_EQ(pool->Kept(), 0u);
    old.reset();
    EXPECT_EQ(pool->Kept(), 0u);
    smaller.reset();
    EXPECT_EQ(pool->Kept(), 1u);
}

TEST(SampleBlockPool, ABlockOutlivesThePoolsOwner)
{
    TSampleBytes block;
    {
        auto pool = TSampleBlockPool::Make(2);
        block = pool->Take(16);
    }
    block[15] = 1;  // still the block's own memory
    block.reset();  // freed through the pool it kept alive
}

} // namespace
} // namespace tarnix

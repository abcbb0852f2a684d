// The allocator's states (Empty, Committed, Draining), its waiting
// GetBuffer and the memory layout of its samples.
#include "TestObjects.h"

#include "TMediaSample.h"
#include "TMemAllocator.h"

#include <cstring>
#include <memory>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using Taken = std::pair<HRESULT, IMediaSample*>;

// The allocator starts without properties and uncommitted, so each test takes it through its
// states itself: Configure, Commit, Take, then Decommit where needed. Samples find their way back
// by dropping the last reference, not by a call to the allocator. TakeLater moves a GetBuffer that
// may block to a second thread, so the test can watch it wait and then release a sample.
class MemAllocator : public FrameworkTest {
protected:
    void Configure(ALLOCATOR_PROPERTIES request)
    {
        ALLOCATOR_PROPERTIES actual{};
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    }
    // A caller that ignores the result gives the sample straight back, because the temporary
    // pointer is destroyed at the end of the statement.
    ComPtr<IMediaSample> Take(DWORD flags = 0, HRESULT expected = S_OK)
    {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, flags), expected);
        return sample;
    }
    // GetBuffer on another thread: its result and sample.
    std::unique_ptr<TBackgroundCall<Taken>> TakeLater()
    {
        // Only a raw pointer is captured, so the call has to finish while the fixture still holds
        // the allocator. A sample in the result carries a reference that the receiver must
        // release.
        return std::make_unique<TBackgroundCall<Taken>>([a = allocator.get()] {
            IMediaSample* sample = nullptr;
            HRESULT hr = a->GetBuffer(&sample, nullptr, nullptr, 0);
            return Taken(hr, sample);
        });
    }
    ComPtr<TMemAllocator> allocator{new TMemAllocator};
};

TEST_F(MemAllocator, SetPropertiesChecksAlignmentAndTakesTheRequestAsItIs)
{
    struct Case {
        ALLOCATOR_PROPERTIES request;
        HRESULT result;
    };
    const Case cases[] = {
        {Props(2, 100, 0), VFW_E_BADALIGN},
        {Props(2, 100, -4), VFW_E_BADALIGN},
        {Props(2, 100, 3, 5), S_OK},  // no rounding, any positive alignment
        {Props(0, 0, 1), S_OK},
        {Props(7, 4096, 16, 8), S_OK},
    };
    for (const Case& c : cases) {
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES request = c.request;
        // Filled with values that no row requests, so the comparison below proves that
        // SetProperties wrote the result.
        ALLOCATOR_PROPERTIES actual = Props(-9, -9, -9, -9);
        EXPECT_EQ(a->SetProperties(&request, &actual), c.result);
        ALLOCATOR_PROPERTIES now{};
        EXPECT_EQ(a->GetProperties(&now), S_OK);
        if (c.result == S_OK) {
            EXPECT_EQ(std::memcmp(&actual, &c.request, sizeof actual), 0);
            EXPECT_EQ(std::memcmp(&now, &c.request, sizeof now), 0);
        } else {
            // A new allocator reports alignment 0; the refused -4 would show up here if it had
            // been stored.
            EXPECT_EQ(now.cbAlign, 0);  // nothing taken
        }
    }
}

// The refusal tells the two non-empty states apart: one code while committed, another while
// decommitted with samples still out.
TEST_F(MemAllocator, SetPropertiesOnlyWhenEmpty)
{
    Configure(Props(2, 64));
    ASSERT_EQ(allocator->Commit(), S_OK);
    ALLOCATOR_PROPERTIES request = Props(3, 64), actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

    // Holding one sample keeps Decommit from emptying the allocator, which leaves it draining.
    ComPtr<IMediaSample> out = Take();
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    out.reset();  // the last one back: the allocator is empty again
    EXPECT_EQ(allocator->SampleCount(), 0u);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
}

TEST_F(MemAllocator, CommitNeedsASize)
{
    // Zero or negative counts and sizes pass SetProperties, which judges only the alignment;
    // Commit is the one to refuse them.
    const ALLOCATOR_PROPERTIES unset[] = {Props(0, 64), Props(2, 0), Props(-1, 64), Props(2, -5)};
    for (ALLOCATOR_PROPERTIES p : unset) {
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(a->SetProperties(&p, &actual), S_OK);
        EXPECT_EQ(a->Commit(), VFW_E_SIZENOTSET);
        EXPECT_EQ(a->SampleCount(), 0u);
        IMediaSample* sample = nullptr;
        // AM_GBF_NOWAIT makes a wrongly committed allocator answer at once and not hang the test.
        EXPECT_EQ(a->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
    }
    // Never given properties at all.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
}

TEST_F(MemAllocator, SecondCommitMakesNoNewSamples)
{
    Configure(Props(3, 32));
    long before = TInterfacedObject2::LiveObjects();
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Commit creates the sample objects, one for each buffer; GetBuffer only hands them out.
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), before + 3);
    EXPECT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), before + 3);
    EXPECT_EQ(allocator->SampleCount(), 3u);
}

TEST_F(MemAllocator, GetBufferBeforeCommitAndAfterDecommit)
{
    Configure(Props(1, 32));
    Take(0, VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // The sample is back by the end of this line, so the Decommit that follows finds everything
    // free.
    Take(0, S_OK);
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->SampleCount(), 0u);  // everything was free: destroyed at once
    Take(0, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(allocator->GetBuffer(nullptr, nullptr, nullptr, 0), E_FAIL);
}

TEST_F(MemAllocator, FreeSamplesGoOutFirstInFirstOut)
{
    Configure(Props(3, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> a = Take(), b = Take(), c = Take();
    IMediaSample* pa = a.get();
    IMediaSample* pb = b.get();
    IMediaSample* pc = c.get();
    b.reset();  // back in the order B, C, A
    c.reset();
    a.reset();
    // Each sample taken here returns to the tail at the end of its line. The list goes from B, C,
    // A to C, A, B and then to A, B, C, so the three lines see B, C and A.
    EXPECT_EQ(Take().get(), pb);
    EXPECT_EQ(Take().get(), pc);
    EXPECT_EQ(Take().get(), pa);
}

TEST_F(MemAllocator, WithEverySampleOutGetBufferWaitsForARelease)
{
    Configure(Props(2, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> a = Take(), b = Take();
    // Without waiting, an exhausted allocator reports a timeout and not a missing commit.
    Take(AM_GBF_NOWAIT, VFW_E_TIMEOUT);

    auto waiter = TakeLater();
    ASSERT_TRUE(waiter->StillRunningAfter(StillBlockedAfter)) << "GetBuffer did not wait";
    // Only the address is kept, to check below that the waiter receives this very sample.
    IMediaSample* released = b.get();
    b.reset();
    auto [hr, sample] = waiter->Get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sample, released);
    // The background call passed on a plain pointer with its reference, so nothing else would
    // release it.
    sample->Release();
}

TEST_F(MemAllocator, DecommitWithSamplesOutDrainsThemOnTheirReturn)
{
    Configure(Props(2, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Counted after Commit, so both samples are included.
    long committed = TInterfacedObject2::LiveObjects();
    ComPtr<IMediaSample> a = Take(), b = Take();
    auto waiter = TakeLater();
    ASSERT_TRUE(waiter->StillRunningAfter(StillBlockedAfter));

    ASSERT_EQ(allocator->Decommit(), S_OK);
    // Decommit wakes nobody.
    EXPECT_TRUE(waiter->StillRunningAfter(StillBlockedAfter));
    a.reset();  // the first return wakes the waiter, which finds the allocator decommitted
    auto [hr, sample] = waiter->Get();
    EXPECT_EQ(hr, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(sample, nullptr);
    // One sample back is not enough to destroy anything: while B is out, both objects stay alive.
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), committed);

    b.reset();  // the last return destroys both samples
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), committed - 2);
    EXPECT_EQ(allocator->SampleCount(), 0u);
}

TEST_F(MemAllocator, WaiterIsWokenWhenTheLastReturnEmptiesTheAllocator)
{
    // One sample, out; a waiter; Decommit; the return is the last one and
    // destroys the sample. The waiter must not sleep on.
    Configure(Props(1, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> only = Take();
    auto waiter = TakeLater();
    ASSERT_TRUE(waiter->StillRunningAfter(StillBlockedAfter));
    ASSERT_EQ(allocator->Decommit(), S_OK);
    // This single return has two jobs, to destroy the sample and to wake the waiter. An allocator
    // that signalled only when a sample joins the free list would leave the waiter asleep.
    only.reset();
    EXPECT_EQ(waiter->Get().first, VFW_E_NOT_COMMITTED) << "GetBuffer slept on after the last return";

    // And the allocator works again afterwards.
    ASSERT_EQ(allocator->Commit(), S_OK);
    Take(0, S_OK);
}

TEST_F(MemAllocator, CommitWhileDrainingReusesTheSamplesOut)
{
    Configure(Props(2, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> a = Take();
    IMediaSample* pa = a.get();
    // A is still out, so the allocator drains, and the sample that was free is kept as well.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    long draining = TInterfacedObject2::LiveObjects();
    ASSERT_EQ(allocator->Commit(), S_OK);
    // The new Commit takes over the existing pair and neither creates nor destroys a sample.
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), draining);
    // The temporary puts the sample back at the end of this line; from here on the pointer serves
    // only for comparing addresses.
    IMediaSample* other = Take().get();
    EXPECT_NE(other, pa);
    a.reset();
    EXPECT_EQ(allocator->SampleCount(), 2u);  // committed again: A comes back, not destroyed
    // That sample returned before A did, so it stands ahead of A in the list.
    EXPECT_EQ(Take().get(), other);           // first in, first out
}

TEST_F(MemAllocator, FailedCommitLeavesItEmptyAndUncommitted)
{
    const ALLOCATOR_PROPERTIES impossible[] = {
        Props(4, 0x7FFFFFFF, 1),   // more memory than a 32-bit process has
        Props(2, 64, 1, -16),      // a prefix in front of the block
    };
    for (ALLOCATOR_PROPERTIES p : impossible) {
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES actual{};
        // Both requests have a positive alignment and are accepted here; the failure comes only
        // when Commit builds the blocks.
        ASSERT_EQ(a->SetProperties(&p, &actual), S_OK);
        long before = TInterfacedObject2::LiveObjects();
        EXPECT_EQ(a->Commit(), E_FAIL);
        // Whatever Commit had created before it failed must be destroyed again, so the count is
        // back where it was.
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), before);
        EXPECT_EQ(a->SampleCount(), 0u);
        IMediaSample* sample = nullptr;
        EXPECT_EQ(a->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
        // Still empty: new properties are taken.
        ALLOCATOR_PROPERTIES fine = Props(1, 8);
        EXPECT_EQ(a->SetProperties(&fine, &actual), S_OK);
    }
}

TEST_F(MemAllocator, ReleaseBufferTakesOnlyItsOwnReturnedSamples)
{
    Configure(Props(1, 16));
    ASSERT_EQ(allocator->Commit(), S_OK);

    TCountedUnknown foreign;
    // The cast lies: the object is no IMediaSample, and ReleaseBuffer has to find that out before
    // it uses it as one.
    EXPECT_EQ(allocator->ReleaseBuffer(reinterpret_cast<IMediaSample*>(&foreign)), E_FAIL);
    // A framework object that is not a sample.
    EXPECT_EQ(allocator->ReleaseBuffer(reinterpret_cast<IMediaSample*>(allocator->Unknown())), E_FAIL);

    // Another allocator's sample.
    ComPtr<TMemAllocator> other(new TMemAllocator);
    ALLOCATOR_PROPERTIES p = Props(1, 16), actual{};
    ASSERT_EQ(other->SetProperties(&p, &actual), S_OK);
    ASSERT_EQ(other->Commit(), S_OK);
    IMediaSample* theirs = nullptr;
    ASSERT_EQ(other->GetBuffer(&theirs, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(allocator->ReleaseBuffer(theirs), E_FAIL);
    // Its count as it was: our reference is the last, and it goes home.
    EXPECT_EQ(theirs->Release(), 0u);
    // The sample returns to the allocator that made it, not to the one that refused it.
    EXPECT_EQ(other->FreeCount(), 1u);

    // A sample already free is not taken back twice.
    IMediaSample* mine = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&mine, nullptr, nullptr, 0), S_OK);
    // The last Release puts the sample into the free list. The allocator keeps the object alive,
    // so the pointer may still be passed on and compared below.
    mine->Release();
    EXPECT_EQ(allocator->ReleaseBuffer(mine), E_FAIL);
    // A count of 2 would mean that the same sample is in the list twice.
    EXPECT_EQ(allocator->FreeCount(), 1u);
    // And it is handed out once, with one reference.
    IMediaSample* again = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&again, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(again, mine);
    IMediaSample* none = nullptr;
    // A duplicate entry would be handed out here as a second owner of the same buffer.
    EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(allocator->FreeCount(), 1u);
}

TEST_F(MemAllocator, DestroyingTheAllocatorFreesEverySample)
{
    long before = TInterfacedObject2::LiveObjects();
    {
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES p = Props(5, 128), actual{};
        ASSERT_EQ(a->SetProperties(&p, &actual), S_OK);
        ASSERT_EQ(a->Commit(), S_OK);
        // Five samples and the allocator itself make six objects.
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), before + 6);
    }
    // The allocator is let go while still committed: its destruction frees the samples without a
    // Decommit.
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), before);
}

} // namespace

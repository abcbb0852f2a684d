// The media type functions: who owns the format block and the interface
// reference of a record, and what a copy shares.
#include "TestObjects.h"
#include "TaskMemorySpy.h"

#include "dsframework/MediaType.h"

#include <cstring>

using namespace tarnix;
using namespace tarnix::test;

namespace {

// Compares the raw bytes, so a leftover pointer or format length fails just as a leftover GUID
// does.
bool AllZero(const AM_MEDIA_TYPE& type)
{
    static const AM_MEDIA_TYPE zero{};
    return std::memcmp(&type, &zero, sizeof type) == 0;
}

// A record holding a task-allocated format block of `size` bytes 0, 1, 2...
// and a reference on `unk`.
AM_MEDIA_TYPE WithFormat(ULONG size, TCountedUnknown* unk)
{
    AM_MEDIA_TYPE type = TestType(7);
    type.cbFormat = size;
    // The block must come from the COM task allocator, because that is where FreeMediaType returns
    // it.
    type.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    for (ULONG i = 0; i < size; ++i)
        type.pbFormat[i] = static_cast<BYTE>(i);
    type.pUnk = unk;
    // This reference belongs to the record. The counter starts at 1 for the test's own object, so
    // it stands at 2 once the record exists.
    unk->AddRef();
    return type;
}

// Every test body runs between CoInitializeEx and CoUninitialize. A TaskMemorySpy local to the
// body is gone before TearDown leaves COM.
class MediaTypeFunctions : public FrameworkTest {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(MediaTypeFunctions, CreateMakesAZeroedTaskAllocatorRecord)
{
    TaskMemorySpy spy;
    AM_MEDIA_TYPE* type = CreateMediaType();
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(spy.WasAllocated(type));
    EXPECT_EQ(TaskBlockSize(type), sizeof(AM_MEDIA_TYPE));
    EXPECT_TRUE(AllZero(*type));
    DeleteMediaType(type);
    // DeleteMediaType takes the pointer by reference and clears it, so the caller is not left with
    // a dangling one.
    EXPECT_EQ(type, nullptr);
}

TEST_F(MediaTypeFunctions, FreeReleasesTheReferenceFreesTheBlockAndZeroes)
{
    TaskMemorySpy spy;
    TCountedUnknown unk;
    AM_MEDIA_TYPE type = WithFormat(16, &unk);
    // Saved beforehand, because FreeMediaType zeroes the record and the address could not be read
    // from it later.
    BYTE* block = type.pbFormat;
    FreeMediaType(&type);
    EXPECT_EQ(unk.count, 1);
    EXPECT_TRUE(spy.WasFreed(block));
    EXPECT_TRUE(AllZero(type));
}

TEST_F(MediaTypeFunctions, DeleteFreesContentsAndRecord)
{
    TaskMemorySpy spy;
    TCountedUnknown unk;
    AM_MEDIA_TYPE* type = CreateMediaType();
    *type = WithFormat(4, &unk);
    BYTE* block = type->pbFormat;
    // Kept for the same reason: the call clears the variable, and the spy needs the old address of
    // the record.
    AM_MEDIA_TYPE* record = type;
    DeleteMediaType(type);
    EXPECT_EQ(type, nullptr);
    EXPECT_TRUE(spy.WasFreed(block));
    EXPECT_TRUE(spy.WasFreed(record));
    EXPECT_EQ(unk.count, 1);

    AM_MEDIA_TYPE* none = nullptr;
    DeleteMediaType(none);  // nothing to do
    EXPECT_EQ(none, nullptr);
}

TEST_F(MediaTypeFunctions, CopyIsDeepForABlockWithALength)
{
    TCountedUnknown unk;
    AM_MEDIA_TYPE source = WithFormat(24, &unk);
    AM_MEDIA_TYPE target;
    std::memset(&target, 0xCC, sizeof target);  // whatever it held is not freed
    // CopyMediaType treats the target as raw memory. A target that already owns something belongs
    // in AssignMediaType, or its contents leak.
    CopyMediaType(&source, &target);

    EXPECT_EQ(TestTypeNumber(target), 7);
    EXPECT_EQ(target.cbFormat, 24u);
    ASSERT_NE(target.pbFormat, nullptr);
    EXPECT_NE(target.pbFormat, source.pbFormat);
    EXPECT_EQ(std::memcmp(target.pbFormat, source.pbFormat, 24), 0);
    EXPECT_EQ(target.pUnk, &unk);
    EXPECT_EQ(unk.count, 3);  // ours, the source's, the copy's

    FreeMediaType(&target);
    EXPECT_EQ(unk.count, 2);
    FreeMediaType(&source);
}

TEST_F(MediaTypeFunctions, CopyOfNullSourceZeroesTheTarget)
{
    AM_MEDIA_TYPE target = TestType(3);
    CopyMediaType(nullptr, &target);
    EXPECT_TRUE(AllZero(target));
}

// Ownership hangs on cbFormat, not on pbFormat being set. With length 0 the copy takes over the
// bare pointer, so the memory behind it must outlive every record that shares it.
TEST_F(MediaTypeFunctions, BlockWithoutLengthIsSharedAndNeverFreed)
{
    TaskMemorySpy spy;
    // Lives on the stack, so passing it to the task allocator would be an error and not just an
    // extra free.
    BYTE shared[8] = {};
    AM_MEDIA_TYPE source = TestType(1);
    source.pbFormat = shared;  // cbFormat 0: the record owns no block
    AM_MEDIA_TYPE copy;
    CopyMediaType(&source, &copy);
    EXPECT_EQ(copy.pbFormat, shared);
    FreeMediaType(&copy);
    EXPECT_FALSE(spy.WasFreed(shared));
    EXPECT_TRUE(AllZero(copy));
}

TEST_F(MediaTypeFunctions, AssignFreesTheOldContentsFirst)
{
    TaskMemorySpy spy;
    TCountedUnknown oldUnk, newUnk;
    AM_MEDIA_TYPE target = WithFormat(8, &oldUnk);
    BYTE* oldBlock = target.pbFormat;
    AM_MEDIA_TYPE source = WithFormat(12, &newUnk);
    // The target has to be a valid record here, since its block and its reference are released
    // before the source is copied in.
    AssignMediaType(&source, &target);
    EXPECT_TRUE(spy.WasFreed(oldBlock));
    EXPECT_EQ(oldUnk.count, 1);
    EXPECT_EQ(target.cbFormat, 12u);
    // One reference each for the test, the source and the target.
    EXPECT_EQ(newUnk.count, 3);
    FreeMediaType(&target);
    FreeMediaType(&source);
}

TEST_F(MediaTypeFunctions, AssignToItselfKeepsTheRecord)
{
    TaskMemorySpy spy;
    TCountedUnknown unk;
    AM_MEDIA_TYPE type = WithFormat(8, &unk);
    BYTE* block = type.pbFormat;
    // Freeing the target first would destroy the source as well, as they are one record. The call
    // must notice this and do nothing: same block, and the count still 2.
    AssignMediaType(&type, &type);
    EXPECT_EQ(type.pbFormat, block);
    EXPECT_FALSE(spy.WasFreed(block));
    EXPECT_EQ(unk.count, 2);
    EXPECT_EQ(type.pbFormat[5], 5);
    FreeMediaType(&type);
}

TEST_F(MediaTypeFunctions, FailedCopyLeavesTheTargetOwningNothing)
{
    TCountedUnknown unk;
    AM_MEDIA_TYPE source = WithFormat(32, &unk);
    AM_MEDIA_TYPE target{};
    {
        // The inner scope limits the failing allocations to the copy; the clean-up of the source
        // runs without the spy.
        TaskMemorySpy spy;
        spy.FailAllocations(1);
        EXPECT_THROW(CopyMediaType(&source, &target), std::bad_alloc);
    }
    // Never the source's block, never an extra reference.
    EXPECT_TRUE(AllZero(target));
    EXPECT_EQ(unk.count, 2);
    FreeMediaType(&source);
}

} // namespace

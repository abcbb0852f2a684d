// A sample's properties through IMediaSample and IMediaSample2, and its
// memory layout.
#include "TestObjects.h"

#include "TMediaSample.h"
#include "TMemAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tarnix;
using namespace tarnix::test;

namespace {

// Both the fixture and SetPropertiesChecks ask for samples of this size, so the tests can use it
// as the longest data length accepted and BufferSize + 1 as the first one refused.
constexpr LONG BufferSize = 100;

// Each test starts with a committed allocator of two samples and one of them already taken, held
// through both interfaces. The two pointers are references on one object, so the sample goes back
// to the allocator only after sample2 and sample have both been reset. The second sample stays in
// the allocator's free list.
class MediaSample : public FrameworkTest {
protected:
    MediaSample()
    {
        ALLOCATOR_PROPERTIES request = Props(2, BufferSize, 1), actual{};
        // GoogleTest's ASSERT macros return from the function and can't be used in a constructor,
        // so a failed step here is reported but does not stop the test body.
        EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(allocator->Commit(), S_OK);
        EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(sample.As(IID_IMediaSample2, sample2), S_OK);
    }
    // Reads back the whole property record.
    AM_SAMPLE2_PROPERTIES Properties()
    {
        // Zeroed first, so that a call which fails or writes less leaves zeros for the tests to
        // compare and not stack garbage.
        AM_SAMPLE2_PROPERTIES p{};
        EXPECT_EQ(sample2->GetProperties(sizeof p, reinterpret_cast<BYTE*>(&p)), S_OK);
        return p;
    }
    BYTE* Pointer()
    {
        BYTE* data = nullptr;
        EXPECT_EQ(sample->GetPointer(&data), S_OK);
        return data;
    }
    // Declared before the sample pointers and therefore destroyed after them: the samples go home
    // while the fixture still holds its reference on the allocator.
    ComPtr<TMemAllocator> allocator{new TMemAllocator};
    ComPtr<IMediaSample> sample;
    ComPtr<IMediaSample2> sample2;
};

TEST_F(MediaSample, IMediaSampleAndIMediaSample2AreOnePointer)
{
    // IMediaSample2 extends IMediaSample, so one vtable can serve both. The sample must not carry
    // a second interface entry, which would show as a different address here.
    EXPECT_EQ(static_cast<void*>(sample.get()), static_cast<void*>(sample2.get()));
}

// The allocator reuses its sample objects, so whatever one user sets must be gone when the next
// one takes the sample.
TEST_F(MediaSample, FreshSampleHasNoPropertiesAfterEarlierUse)
{
    // Fill every property, give the sample back, take it again.
    REFERENCE_TIME t0 = 5, t1 = 9;
    ASSERT_EQ(sample->SetTime(&t0, &t1), S_OK);
    ASSERT_EQ(sample->SetMediaTime(&t0, &t1), S_OK);
    ASSERT_EQ(sample->SetSyncPoint(TRUE), S_OK);
    ASSERT_EQ(sample->SetPreroll(TRUE), S_OK);
    ASSERT_EQ(sample->SetDiscontinuity(TRUE), S_OK);
    ASSERT_EQ(sample->SetActualDataLength(40), S_OK);
    AM_MEDIA_TYPE type = TestType(3);
    ASSERT_EQ(sample->SetMediaType(&type), S_OK);
    IMediaSample* used = sample.get();
    // Both references have to go; with either one left the sample would still be out and could not
    // be taken again.
    sample2.reset();
    sample.reset();
    // Free samples go out first in, first out. The one never taken is at the head and the used one
    // joined behind it, so it takes two GetBuffer calls to reach the used one.
    ComPtr<IMediaSample> other, again;
    ASSERT_EQ(allocator->GetBuffer(other.put(), nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->GetBuffer(again.put(), nullptr, nullptr, 0), S_OK);
    // Without this check the expectations below could pass on a sample that was never filled.
    ASSERT_EQ(again.get(), used);

    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(again->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(again->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(again->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(again->IsPreroll(), S_FALSE);
    EXPECT_EQ(again->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(again->GetActualDataLength(), 0);
    // A non-null value that is never followed; it shows that GetMediaType itself writes null when
    // it answers S_FALSE.
    AM_MEDIA_TYPE* none = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    EXPECT_EQ(again->GetMediaType(&none), S_FALSE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(again->GetSize(), BufferSize);
}

TEST_F(MediaSample, SetTimeWithNoTimesStillMakesTheTimesValid)
{
    // A null pointer leaves the stored time as it is, which is 0 on a fresh sample, yet the call
    // still marks the times as valid.
    ASSERT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 0);

    // One time at a time; the other stays.
    REFERENCE_TIME t = 400000;
    // Times count in units of 100 ns, so this is a stop at 40 ms. The start keeps its 0 because
    // its pointer is null.
    ASSERT_EQ(sample->SetTime(nullptr, &t), S_OK);
    // Either output pointer may be null; each call then delivers just the other time.
    EXPECT_EQ(sample->GetTime(&start, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(nullptr, &stop), S_OK);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 400000);
}

TEST_F(MediaSample, MediaTimesAreTheirOwn)
{
    LONGLONG a = 3, b = 4;
    ASSERT_EQ(sample->SetMediaTime(&a, &b), S_OK);
    REFERENCE_TIME start = -1;
    // Setting the media times must not mark the stream times valid: the two pairs have separate
    // storage and separate valid bits.
    EXPECT_EQ(sample->GetTime(&start, nullptr), VFW_E_SAMPLE_TIME_NOT_SET);
    LONGLONG ma = 0, mb = 0;
    EXPECT_EQ(sample->GetMediaTime(&ma, &mb), S_OK);
    EXPECT_EQ(ma, 3);
    EXPECT_EQ(mb, 4);
    // The media time bit is not one that IMediaSample2 reports.
    EXPECT_EQ(Properties().dwSampleFlags, 0u);
}

TEST_F(MediaSample, FlagsSetAndClearEachOnItsOwn)
{
    // One row ties a setter and its getter to the bit that must show up in dwSampleFlags, so that
    // the three flags run through the same checks.
    struct Flag {
        const char* name;
        // The calling convention is part of a member pointer's type on 32-bit x86; without
        // STDMETHODCALLTYPE the interface methods could not be assigned here.
        HRESULT (STDMETHODCALLTYPE IMediaSample::*set)(WINBOOL);
        HRESULT (STDMETHODCALLTYPE IMediaSample::*is)();
        DWORD bit;
    };
    const Flag flags[] = {
        {"sync point", &IMediaSample::SetSyncPoint, &IMediaSample::IsSyncPoint, AM_SAMPLE_SPLICEPOINT},
        {"preroll", &IMediaSample::SetPreroll, &IMediaSample::IsPreroll, AM_SAMPLE_PREROLL},
        {"discontinuity", &IMediaSample::SetDiscontinuity, &IMediaSample::IsDiscontinuity,
         AM_SAMPLE_DATADISCONTINUITY},
    };
    for (const Flag& f : flags) {
        TCaseTrace trace(testing::Message() << f.name);
        IMediaSample* s = sample.get();
        EXPECT_EQ((s->*f.is)(), S_FALSE);
        EXPECT_EQ((s->*f.set)(2), S_OK);  // any non-zero value sets
        EXPECT_EQ((s->*f.is)(), S_OK);
        // The whole flag word is compared, not just the one bit, so a setter that also touched a
        // neighbouring flag would fail.
        EXPECT_EQ(Properties().dwSampleFlags, f.bit);
        EXPECT_EQ((s->*f.set)(FALSE), S_OK);
        EXPECT_EQ((s->*f.is)(), S_FALSE);
        // Clearing must bring the word back to 0, which is also what the next row relies on when
        // it expects its own flag to start out clear.
        EXPECT_EQ(Properties().dwSampleFlags, 0u);
    }
}

TEST_F(MediaSample, ActualLengthUpToTheSize)
{
    EXPECT_EQ(sample->SetActualDataLength(BufferSize), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), BufferSize);
    // With a size of 100, a length of 100 is taken and 101 is refused. The refusal leaves the
    // stored length at 100; it is neither cut to fit nor reset.
    EXPECT_EQ(sample->SetActualDataLength(BufferSize + 1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->GetActualDataLength(), BufferSize);
}

TEST_F(MediaSample, MediaTypeIsCopiedInAndOut)
{
    AM_MEDIA_TYPE type = TestType(6);
    BYTE format[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    type.cbFormat = sizeof format;
    type.pbFormat = format;  // the sample copies it; ours stays ours
    ASSERT_EQ(sample->SetMediaType(&type), S_OK);
    // Changed after the call on purpose: if the sample had kept our pointer, the first byte read
    // back below would be 99 and not 1.
    format[0] = 99;

    AM_MEDIA_TYPE* out = nullptr;
    ASSERT_EQ(sample->GetMediaType(&out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(TestTypeNumber(*out), 6);
    ASSERT_EQ(out->cbFormat, sizeof format);
    EXPECT_EQ(out->pbFormat[0], 1);
    EXPECT_EQ(out->pbFormat[11], 12);
    // GetMediaType hands out a copy that belongs to the caller, format block included.
    // DeleteMediaType also sets out to null, so the next GetMediaType starts from a clean pointer.
    DeleteMediaType(out);
    // Reading the type does not use up the change: the flag is still set after GetMediaType.
    EXPECT_EQ(Properties().dwSampleFlags, static_cast<DWORD>(AM_SAMPLE_TYPECHANGED));

    // No type at all is still a type change, to an all-zero type.
    ASSERT_EQ(sample->SetMediaType(nullptr), S_OK);
    ASSERT_EQ(sample->GetMediaType(&out), S_OK);
    static const AM_MEDIA_TYPE zero{};
    // The comparison covers every byte, so the format length, the format pointer and the interface
    // pointer must be zero too.
    EXPECT_EQ(std::memcmp(out, &zero, sizeof zero), 0);
    DeleteMediaType(out);

    // A null output pointer is answered with an error code and not dereferenced.
    EXPECT_EQ(sample->GetMediaType(nullptr), E_FAIL);
    EXPECT_EQ(sample->GetPointer(nullptr), E_FAIL);
}

TEST_F(MediaSample, GetPropertiesCopiesOnlyTheAskedBytes)
{
    REFERENCE_TIME t0 = 11, t1 = 22;
    ASSERT_EQ(sample->SetTime(&t0, &t1), S_OK);
    ASSERT_EQ(sample->SetActualDataLength(33), S_OK);
    // Sets the sample's internal media time bit, so that the flag check further down proves it is
    // masked out of the record.
    LONGLONG m = 1;
    ASSERT_EQ(sample->SetMediaTime(&m, &m), S_OK);

    // The lengths cover nothing at all, cbData alone, everything through dwSampleFlags, a cut in
    // the middle of tStart (bytes 16 to 23), the exact record and more than the record.
    for (DWORD cb : {0u, 4u, 12u, 20u, 48u, 64u}) {
        TCaseTrace trace(testing::Message() << cb);
        BYTE buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(sample2->GetProperties(cb, buffer), S_OK);
        // The record has 48 bytes in this 32-bit layout. Asking for 20 writes 20, asking for 64
        // writes 48, and the rest of the buffer must keep its 0xEE fill.
        const DWORD written = cb < 48 ? cb : 48;
        for (DWORD i = written; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
        // With fewer than 4 bytes there is no cbData to look at. Otherwise it holds the number of
        // bytes really written: 12 for a request of 12, 48 for a request of 64.
        if (written >= 4) {
            DWORD cbData;
            std::memcpy(&cbData, buffer, 4);
            EXPECT_EQ(cbData, written);
        }
    }
    AM_SAMPLE2_PROPERTIES p = Properties();
    EXPECT_EQ(p.cbData, 48u);
    EXPECT_EQ(p.dwSampleFlags, static_cast<DWORD>(AM_SAMPLE_TIMEVALID));  // not the media time bit
    EXPECT_EQ(p.lActual, 33);
    EXPECT_EQ(p.tStart, 11);
    EXPECT_EQ(p.tStop, 22);
    EXPECT_EQ(p.pMediaType, nullptr);
    EXPECT_EQ(p.pbBuffer, Pointer());
    EXPECT_EQ(p.cbBuffer, BufferSize);
}

// SetProperties with a record of which only the first `length` bytes are
// handed over.
struct SetCase {
    const char* name;
    // The byte count passed as the argument, which may differ from the record's own cbData. The
    // smaller of the two decides which fields count.
    DWORD length;
    DWORD cbData;
    DWORD flags;
    LONG actual;
    bool ownBuffer;  // pbBuffer = the sample's Data (else as given below)
    // Looked at only when ownBuffer is false.
    BYTE* buffer;
    LONG bufferSize;
    // S_OK alone does not mean that anything was applied: a record too short to hold cbData also
    // gets it.
    HRESULT result;
};

// Each row hands one record to a fresh sample and compares the sample's properties before and
// after. A refused record must change nothing, and an accepted one must change just the fields
// that arrived whole.
TEST_F(MediaSample, SetPropertiesChecks)
{
    BYTE elsewhere[4];
    const DWORD all = sizeof(AM_SAMPLE2_PROPERTIES);
    // 12 bytes, the record through dwSampleFlags. The buffer fields lie beyond this cut, so rows
    // with this length succeed even with a foreign pointer or a wrong buffer size.
    const DWORD upToFlags = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
    // 24 bytes, with tStart inside and tStop outside. Flagging the times as valid is then refused,
    // and the buffer fields, also beyond the cut, play no part in it.
    const DWORD upToStart = offsetof(AM_SAMPLE2_PROPERTIES, tStop);
    const SetCase cases[] = {
        {"too short to read", 3, 48, AM_SAMPLE_ENDOFSTREAM, 0, true, nullptr, 0, S_OK},
        {"end of stream", all, all, AM_SAMPLE_ENDOFSTREAM, 0, true, nullptr, 0, E_INVALIDARG},
        {"media time bit", all, all, 0x20, 0, true, nullptr, 0, E_INVALIDARG},
        {"higher bit", all, all, 0x400, 0, true, nullptr, 0, E_INVALIDARG},
        {"record longer than its type", all, 52, 0, 0, true, nullptr, 0, E_INVALIDARG},
        {"own buffer", all, all, AM_SAMPLE_SPLICEPOINT, 10, true, nullptr, BufferSize, S_OK},
        {"no buffer given", all, all, AM_SAMPLE_SPLICEPOINT, 10, false, nullptr, 0, E_INVALIDARG},
        {"null buffer, size 0, no data", all, all, 0, 0, false, nullptr, 0, S_OK},
        {"other buffer", all, all, 0, 0, false, elsewhere, BufferSize, E_INVALIDARG},
        {"other size", all, all, 0, 0, true, nullptr, BufferSize - 1, E_INVALIDARG},
        {"more data than size", all, all, 0, BufferSize + 1, true, nullptr, BufferSize, E_INVALIDARG},
        {"times valid with a stop time", all, all, AM_SAMPLE_TIMEVALID, 0, true, nullptr, BufferSize, S_OK},
        {"times valid without a stop time", upToStart, upToStart, AM_SAMPLE_TIMEVALID, 0, true, nullptr, 0,
         E_INVALIDARG},
        {"flags only", upToFlags, all, AM_SAMPLE_PREROLL | AM_SAMPLE_STOPVALID, 0, true, nullptr, 0, S_OK},
        {"caller's length shorter than cbData", upToFlags, 48, AM_SAMPLE_PREROLL, 0, false, elsewhere, 7, S_OK},
    };
    for (const SetCase& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        // A new allocator for every row keeps the fields applied by one row out of the snapshot of
        // the next.
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES request = Props(1, BufferSize), actual{};
        ASSERT_EQ(a->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(a->Commit(), S_OK);
        ComPtr<IMediaSample> s;
        ASSERT_EQ(a->GetBuffer(s.put(), nullptr, nullptr, 0), S_OK);
        ComPtr<IMediaSample2> s2;
        ASSERT_EQ(s.As(IID_IMediaSample2, s2), S_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(s->GetPointer(&data), S_OK);
        AM_SAMPLE2_PROPERTIES before{};
        ASSERT_EQ(s2->GetProperties(sizeof before, reinterpret_cast<BYTE*>(&before)), S_OK);

        AM_SAMPLE2_PROPERTIES in{};
        in.cbData = c.cbData;
        // Non-zero, so that an accepted record can be told from one that was skipped.
        in.dwTypeSpecificFlags = 0x77;
        in.dwSampleFlags = c.flags;
        in.lActual = c.actual;
        in.tStart = 100;
        in.tStop = 200;
        in.dwStreamId = 5;
        // The sample's address is known only at run time, which is why the table holds a flag for
        // it and not the pointer.
        in.pbBuffer = c.ownBuffer ? data : c.buffer;
        in.cbBuffer = c.bufferSize;
        BYTE record[64] = {};
        std::memcpy(record, &in, sizeof in);
        EXPECT_EQ(s2->SetProperties(c.length, record), c.result);

        AM_SAMPLE2_PROPERTIES after{};
        ASSERT_EQ(s2->GetProperties(sizeof after, reinterpret_cast<BYTE*>(&after)), S_OK);
        // This takes in the 3-byte record, which succeeds but cannot even deliver its cbData.
        if (c.result != S_OK || c.length < 4) {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof after), 0) << "a refused record changed the sample";
            continue;
        }
        // A field counts as delivered when n reaches the offset of the field after it. A length of
        // 12 with cbData 48 gives n = 12: both flag words arrive, while lActual, which would need
        // 16, stays 0. A full record gives n = 48 and every field arrives.
        const DWORD n = std::min(c.length, c.cbData);
        EXPECT_EQ(after.dwSampleFlags, c.flags);
        EXPECT_EQ(after.dwTypeSpecificFlags, 0x77u);
        EXPECT_EQ(after.lActual, n >= offsetof(AM_SAMPLE2_PROPERTIES, tStart) ? c.actual : 0);
        EXPECT_EQ(after.tStop, n >= offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId) ? 200 : 0);
        EXPECT_EQ(after.dwStreamId, n >= offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) ? 5u : 0u);
        // The buffer is checked, never replaced: the sample keeps its own even after the accepted
        // record with a null pointer and size 0.
        EXPECT_EQ(after.pbBuffer, data);
        EXPECT_EQ(after.cbBuffer, BufferSize);
    }
}

TEST_F(MediaSample, SetPropertiesKeepsTheMediaTimeBitAndAttachesATypeWhenFlagged)
{
    LONGLONG m = 8;
    ASSERT_EQ(sample->SetMediaTime(&m, &m), S_OK);
    AM_MEDIA_TYPE type = TestType(9);
    // Starting from the sample's own properties keeps pbBuffer and cbBuffer matching, so the
    // record passes the buffer checks and only the type and the flags are on trial.
    AM_SAMPLE2_PROPERTIES in = Properties();
    // This replaces the reported flags as a whole. The media time bit cannot be part of the
    // record, so the sample has to carry it over by itself.
    in.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
    in.pMediaType = &type;
    ASSERT_EQ(sample2->SetProperties(sizeof in, reinterpret_cast<BYTE*>(&in)), S_OK);
    LONGLONG ma = 0;
    EXPECT_EQ(sample->GetMediaTime(&ma, nullptr), S_OK);  // 0x20 survives
    AM_SAMPLE2_PROPERTIES out = Properties();
    ASSERT_NE(out.pMediaType, nullptr);
    EXPECT_NE(out.pMediaType, &type);  // the sample's own copy
    EXPECT_EQ(TestTypeNumber(*out.pMediaType), 9);

    // Handing the sample's own type back in changes nothing.
    ASSERT_EQ(sample2->SetProperties(sizeof out, reinterpret_cast<BYTE*>(&out)), S_OK);
    EXPECT_EQ(TestTypeNumber(*Properties().pMediaType), 9);

    // Without the flag the type is not touched.
    AM_MEDIA_TYPE other = TestType(4);
    in = Properties();
    // A flag word without AM_SAMPLE_TYPECHANGED also withdraws the earlier change, so GetMediaType
    // below answers S_FALSE although a type was attached before.
    in.dwSampleFlags = 0;
    in.pMediaType = &other;
    ASSERT_EQ(sample2->SetProperties(sizeof in, reinterpret_cast<BYTE*>(&in)), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    EXPECT_EQ(sample->GetMediaType(&got), S_FALSE);
}

TEST(MediaSampleLayout, DataFollowsAnAlignedPrefixInsideTheBlock)
{
    struct Case {
        LONG align, prefix;
    };
    // Alignments need not be powers of two, and the prefix need not be a multiple of the
    // alignment.
    const Case cases[] = {{16, 8}, {1, 0}, {3, 5}, {64, 0}, {4096, 12}, {7, 7}};
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << "align " << c.align << " prefix " << c.prefix);
        ComPtr<TMemAllocator> a(new TMemAllocator);
        ALLOCATOR_PROPERTIES request = Props(3, 333, c.align, c.prefix), actual{};
        ASSERT_EQ(a->SetProperties(&request, &actual), S_OK);
        ASSERT_EQ(a->Commit(), S_OK);
        // All three samples are held at once, so that GetBuffer has to give out different ones and
        // every block gets checked.
        ComPtr<IMediaSample> samples[3];
        for (ComPtr<IMediaSample>& s : samples) {
            ASSERT_EQ(a->GetBuffer(s.put(), nullptr, nullptr, 0), S_OK);
            BYTE* data = nullptr;
            ASSERT_EQ(s->GetPointer(&data), S_OK);
            // It is the start of the prefix that is aligned, not the data. With align 16 and
            // prefix 8 the data lies 8 bytes past a multiple of 16.
            EXPECT_EQ((reinterpret_cast<uintptr_t>(data) - c.prefix) % c.align, 0u);
            // The prefix comes on top of the size asked for and is not counted in it.
            EXPECT_EQ(s->GetSize(), 333);
            // The prefix and the whole buffer are the sample's to write.
            std::memset(data - c.prefix, 0x5A, static_cast<size_t>(c.prefix + 333));
        }
    }
}

} // namespace

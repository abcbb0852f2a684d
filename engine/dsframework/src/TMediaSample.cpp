/*
 * Holds one media buffer together with its times, flags, length and media type. AllocateBuffer
 * fixes the memory once, ClearProperties wipes the rest before each use, and the final Release
 * passes the sample to its allocator. Bits in Flags say whether the times and the type are set: a
 * setter stores the value and raises the bit, and the getter refuses without it. GetProperties and
 * SetProperties carry the same state in one record, which the caller may cut short. The sample's
 * own lock covers the state that changes between uses.
 */
#include "TMediaSample.h"

#include "ComGuard.h"
#include "MediaType.h"
#include "TMediaTypePtr.h"
#include "TMemAllocator.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

namespace tarnix {

namespace {

// The size is 48 only with 4-byte pointers, so a 64-bit build stops here. The field ends that
// SetProperties compares against depend on this layout.
static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 48, "AM_SAMPLE2_PROPERTIES must have its published 32-bit layout");

constexpr DWORD PropertiesSize = sizeof(AM_SAMPLE2_PROPERTIES);
// The smallest SetProperties length that reads anything: cbData itself.
constexpr LONG PropertiesHeaderSize = sizeof(DWORD);

// A field of AM_SAMPLE2_PROPERTIES is present in a record of `length` bytes
// when the record reaches the field's end.
#define TARNIX_FIELD_END(field) (offsetof(AM_SAMPLE2_PROPERTIES, field) + sizeof(AM_SAMPLE2_PROPERTIES::field))
// A field that is cut in half counts as absent. A length of 20 covers lActual, which ends at 16,
// but not tStart, which ends at 24.
constexpr bool Present(DWORD length, size_t fieldEnd)
{
    return length >= fieldEnd;
}

} // namespace

TMediaSample::~TMediaSample()
{
    // MediaType is a member, so only what it points to is freed here, not the structure itself.
    FreeMediaType(&MediaType);
}

HRESULT STDMETHODCALLTYPE TMediaSample::QueryInterface(REFIID iid, void** object)
{
    if (object && (IsEqualIID(iid, IID_IMediaSample2) || IsEqualIID(iid, IID_IMediaSample)))
        return Found(static_cast<IMediaSample2*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

ULONG STDMETHODCALLTYPE TMediaSample::AddRef()
{
    return static_cast<ULONG>(++RefCount);
}

ULONG STDMETHODCALLTYPE TMediaSample::Release()
{
    // Kept in a local because the sample, and RefCount with it, may no longer exist after
    // ReturnSample.
    LONG count = --RefCount;
    // From here on the sample belongs to its allocator again, which may
    // destroy it at once (the last return after a Decommit).
    if (count == 0)
        Allocator->ReturnSample(this);
    return static_cast<ULONG>(count);
}

void TMediaSample::AllocateBuffer(const ALLOCATOR_PROPERTIES& properties)
{
    std::lock_guard lock(Lock);
    // A negative prefix would put the buffer in front of its block.
    if (properties.cbBuffer <= 0 || properties.cbAlign <= 0 || properties.cbPrefix < 0)
        throw EDSFrameworkError("sample properties give no buffer");
    // The sum is formed in 64 bits because three large LONG values could wrap a 32-bit size and
    // give a block that is too small. cbAlign is added whole, which covers the largest possible
    // slack of cbAlign - 1.
    const unsigned long long blockSize = static_cast<unsigned long long>(properties.cbBuffer) +
                                         static_cast<unsigned long long>(properties.cbPrefix) +
                                         static_cast<unsigned long long>(properties.cbAlign);
    if (blockSize > static_cast<unsigned long long>(PTRDIFF_MAX))
        throw std::bad_alloc();
    Memory.reset(new BYTE[static_cast<size_t>(blockSize)]);

    // Data - cbPrefix falls on a multiple of cbAlign, and Data + cbBuffer
    // stays inside the block.
    const uintptr_t address = reinterpret_cast<uintptr_t>(Memory.get());
    // For example, a block at 0x1008 with cbAlign 16 and cbPrefix 8 has remainder 8 and slack 8.
    // DataOffset is then 16 and Data is 0x1018, so the prefix starts at 0x1010, a multiple of 16.
    const uintptr_t remainder = address % static_cast<uintptr_t>(properties.cbAlign);
    const uintptr_t slack = remainder != 0 ? static_cast<uintptr_t>(properties.cbAlign) - remainder : 0;
    DataOffset = static_cast<DWORD>(slack + static_cast<uintptr_t>(properties.cbPrefix));
    Data = Memory.get() + DataOffset;
    // Only the part after the prefix counts as the size. Prefix and alignment bytes are not
    // reported to callers.
    Size = properties.cbBuffer;
}

void TMediaSample::ClearProperties() noexcept
{
    // GetBuffer calls this with the allocator's lock held, so the order is allocator first, then
    // sample. Calling into the allocator with this lock held would reverse it and could deadlock.
    // The bytes in the buffer are left as they were.
    std::lock_guard lock(Lock);
    Flags = 0;
    TypeSpecificFlags = 0;
    StreamId = 0;
    Start = 0;
    Stop = 0;
    MediaStart = 0;
    MediaStop = 0;
    ActualLength = 0;
    // Lets go of the format data that the previous user attached, so that it does not stay
    // allocated while the next one has the sample.
    FreeMediaType(&MediaType);
}

// Both answers are success codes, so a caller has to compare with S_OK; SUCCEEDED would be true
// for a clear bit too.
HRESULT TMediaSample::TestFlag(DWORD flag)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        return (Flags & flag) != 0 ? S_OK : S_FALSE;
    });
}

HRESULT TMediaSample::ChangeFlag(DWORD flag, bool set)
{
    return ComGuard([&] {
        // Changing one bit rewrites the whole of Flags. Without the lock, two threads setting
        // different bits could lose one of them.
        std::lock_guard lock(Lock);
        if (set)
            Flags |= flag;
        else
            Flags &= ~flag;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::GetPointer(BYTE** ppBuffer)
{
    return ComGuard([&] {
        // Data does not change after AllocateBuffer: no lock.
        *Required(ppBuffer) = Data;
        return S_OK;
    });
}

LONG STDMETHODCALLTYPE TMediaSample::GetSize()
{
    // Needs no lock, as Size is fixed by AllocateBuffer.
    return Size;
}

HRESULT STDMETHODCALLTYPE TMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        if ((Flags & sampleflags::TimeValid) == 0)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        // Either pointer may be null when the caller wants only one of the times.
        if (pTimeStart)
            *pTimeStart = Start;
        if (pTimeEnd)
            *pTimeEnd = Stop;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        if (pTimeStart)
            Start = *pTimeStart;
        if (pTimeEnd)
            Stop = *pTimeEnd;
        Flags |= sampleflags::TimeValid;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::IsSyncPoint()
{
    return TestFlag(sampleflags::SyncPoint);
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetSyncPoint(WINBOOL bIsSyncPoint)
{
    // Any nonzero WINBOOL counts as true, not just 1.
    return ChangeFlag(sampleflags::SyncPoint, bIsSyncPoint != FALSE);
}

HRESULT STDMETHODCALLTYPE TMediaSample::IsPreroll()
{
    return TestFlag(sampleflags::Preroll);
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetPreroll(WINBOOL bIsPreroll)
{
    return ChangeFlag(sampleflags::Preroll, bIsPreroll != FALSE);
}

HRESULT STDMETHODCALLTYPE TMediaSample::IsDiscontinuity()
{
    return TestFlag(sampleflags::Discontinuity);
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetDiscontinuity(WINBOOL bDiscontinuity)
{
    return ChangeFlag(sampleflags::Discontinuity, bDiscontinuity != FALSE);
}

LONG STDMETHODCALLTYPE TMediaSample::GetActualDataLength()
{
    std::lock_guard lock(Lock);
    return ActualLength;
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetActualDataLength(LONG length)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // With Size 1000, a length of 1000 is accepted; 1001 is refused and the earlier length
        // stays.
        if (length > Size)
            return VFW_E_BUFFER_OVERFLOW;
        ActualLength = length;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    return ComGuard([&] {
        *Required(ppMediaType) = nullptr;
        std::lock_guard lock(Lock);
        // S_FALSE with a null pointer means that no type is attached, which is not an error.
        if ((Flags & sampleflags::TypeChanged) == 0)
            return S_FALSE;
        // The smart pointer owns the new structure until release, so an exception from
        // CopyMediaType does not leak it.
        TMediaTypePtr copy(CreateMediaType());
        CopyMediaType(&MediaType, copy.get());
        *ppMediaType = copy.release();  // the caller frees it
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        AssignMediaType(pMediaType, &MediaType);
        // Raised after the assignment, so that an exception from AssignMediaType does not leave
        // the bit announcing a type that was never stored.
        Flags |= sampleflags::TypeChanged;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        if ((Flags & sampleflags::MediaTimeValid) == 0)
            return VFW_E_MEDIA_TIME_NOT_SET;
        if (pTimeStart)
            *pTimeStart = MediaStart;
        if (pTimeEnd)
            *pTimeEnd = MediaStop;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        if (pTimeStart)
            MediaStart = *pTimeStart;
        if (pTimeEnd)
            MediaStop = *pTimeEnd;
        Flags |= sampleflags::MediaTimeValid;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // A zero length succeeds before the pointer is looked at.
        if (cbProperties == 0)
            return S_OK;
        AM_SAMPLE2_PROPERTIES properties{};
        // The record is cut to the caller's length and cbData reports what was written. A length
        // of 24 yields the fields up to tStart; a length of 100 yields 48 bytes and leaves the
        // rest of the caller's memory alone.
        properties.cbData = std::min(PropertiesSize, cbProperties);
        properties.dwTypeSpecificFlags = TypeSpecificFlags;
        // Hides the framework's own media time bit: Flags 0x31 is reported as 0x11.
        properties.dwSampleFlags = Flags & sampleflags::Properties;
        properties.lActual = ActualLength;
        properties.tStart = Start;
        properties.tStop = Stop;
        properties.dwStreamId = StreamId;
        // No copy: valid while the caller holds the sample and nobody sets
        // another type.
        properties.pMediaType = (Flags & sampleflags::TypeChanged) != 0 ? &MediaType : nullptr;
        properties.pbBuffer = Data;
        properties.cbBuffer = Size;
        std::memcpy(Required(pbProperties), &properties, properties.cbData);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // A length under 4 cannot hold cbData, so the call succeeds and changes nothing. The
        // signed cast puts lengths from 0x80000000 up in the same group.
        if (static_cast<LONG>(cbProperties) < PropertiesHeaderSize)
            return S_OK;

        // Only the bytes that both the caller's length and the record's own
        // cbData cover are read.
        AM_SAMPLE2_PROPERTIES in{};
        // cbData is read first, on its own, because it decides how much more may be copied.
        std::memcpy(&in.cbData, Required(pbProperties), sizeof in.cbData);
        // A length of 48 with cbData 24 gives n = 24, so the fields after tStart count as absent.
        // A cbData of 60 is refused whatever the length.
        const DWORD n = std::min(cbProperties, in.cbData);
        if (n > PropertiesSize || in.cbData > PropertiesSize)
            return E_INVALIDARG;
        std::memcpy(&in, pbProperties, n);

        const bool hasTypeFlags = Present(n, TARNIX_FIELD_END(dwTypeSpecificFlags));
        const bool hasSampleFlags = Present(n, TARNIX_FIELD_END(dwSampleFlags));
        const bool hasActual = Present(n, TARNIX_FIELD_END(lActual));
        const bool hasStart = Present(n, TARNIX_FIELD_END(tStart));
        const bool hasStop = Present(n, TARNIX_FIELD_END(tStop));
        const bool hasStreamId = Present(n, TARNIX_FIELD_END(dwStreamId));
        const bool hasMediaType = Present(n, TARNIX_FIELD_END(pMediaType));
        const bool hasBuffer = Present(n, TARNIX_FIELD_END(pbBuffer));
        const bool hasBufferSize = Present(n, TARNIX_FIELD_END(cbBuffer));

        // All checks that answer E_INVALIDARG come before the first assignment, so a refused
        // record leaves the sample as it was.
        if (hasSampleFlags) {
            if ((in.dwSampleFlags & ~sampleflags::Properties) != 0)
                return E_INVALIDARG;
            // Stream times may only become valid together with a stop time.
            if ((in.dwSampleFlags & sampleflags::TimeValid) != 0 && (Flags & sampleflags::TimeValid) == 0 &&
                !hasStop)
                return E_INVALIDARG;
        }
        // The buffer itself cannot change.
        if (hasBuffer && in.pbBuffer != nullptr && in.pbBuffer != Data)
            return E_INVALIDARG;
        // With Size 1000, a record stating cbBuffer 1000 and lActual 1200 is refused, since the
        // data would not fit.
        if (hasBufferSize && ((in.cbBuffer != 0 && in.cbBuffer != Size) || in.cbBuffer < in.lActual))
            return E_INVALIDARG;

        if (hasStreamId)
            StreamId = in.dwStreamId;
        if (hasSampleFlags) {
            // The record replaces every bit it may carry and keeps the media time bit. Flags 0x21
            // with an incoming 0x10 becomes 0x30, so the sync point is cleared.
            Flags = in.dwSampleFlags | (Flags & ~sampleflags::Properties);
            // Needs no test of its own: this field lies before dwSampleFlags, so a record that
            // reaches the flags contains it too.
            TypeSpecificFlags = in.dwTypeSpecificFlags;
        } else if (hasTypeFlags) {
            TypeSpecificFlags = in.dwTypeSpecificFlags;
        }
        if (hasActual)
            ActualLength = in.lActual;
        if (hasStop)
            Stop = in.tStop;
        if (hasStart)
            Start = in.tStart;
        // The pointer is ignored unless the record also sets the type bit. When a record clears
        // that bit, the stored type stays in memory, but GetMediaType answers S_FALSE and
        // GetProperties gives null.
        if (hasMediaType && (in.dwSampleFlags & sampleflags::TypeChanged) != 0)
            AssignMediaType(in.pMediaType, &MediaType);
        return S_OK;
    });
}

} // namespace tarnix

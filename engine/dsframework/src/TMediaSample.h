// One buffer of a TMemAllocator with its properties: IMediaSample2, whose
// interface pointer also answers for IMediaSample.
//
// A sample is never destroyed by Release: when its count returns to 0 it
// goes back to its allocator, which owns it and hands it out again.
#pragma once

#include <tarnix/Lock.h>
#include "TInterfacedObject2.h"

#include <strmif.h>

#include <cstdint>
#include <memory>

namespace tarnix {

class TMemAllocator;

// Bits of TMediaSample's Flags. The ones with AM_ names have the published
// values; 0x20 is the framework's own "media times set" bit.
namespace sampleflags {
constexpr DWORD SyncPoint = AM_SAMPLE_SPLICEPOINT;          // 0x01
constexpr DWORD Preroll = AM_SAMPLE_PREROLL;                // 0x02
constexpr DWORD Discontinuity = AM_SAMPLE_DATADISCONTINUITY;  // 0x04
constexpr DWORD TypeChanged = AM_SAMPLE_TYPECHANGED;        // 0x08: a media type is attached
constexpr DWORD TimeValid = AM_SAMPLE_TIMEVALID;            // 0x10: stream times set
constexpr DWORD MediaTimeValid = 0x20;                      // media times set
// The bits that IMediaSample2 reads and writes: all of the above but 0x20,
// plus AM_SAMPLE_TIMEDISCONTINUITY, AM_SAMPLE_FLUSH_ON_PAUSE and
// AM_SAMPLE_STOPVALID. AM_SAMPLE_ENDOFSTREAM and higher are never taken.
constexpr DWORD Properties = 0x1DF;
} // namespace sampleflags

class TMediaSample : public TInterfacedObject2, public IMediaSample2 {
public:
    // Only TMemAllocator makes samples.
    explicit TMediaSample(TMemAllocator* allocator) noexcept : Allocator(allocator) {}
    ~TMediaSample() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    // Slots 1 and 2: a count of 0 sends the sample back to its allocator.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Makes the memory block for the allocator's properties; once, right
    // after construction. Raises for properties that give no usable block.
    void AllocateBuffer(const ALLOCATOR_PROPERTIES& properties);
    // Resets every property before GetBuffer hands the sample out.
    void ClearProperties() noexcept;

    TMemAllocator* OwnerAllocator() const noexcept { return Allocator; }
    LONG References() const noexcept { return RefCount.load(); }

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(WINBOOL bIsSyncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(WINBOOL bIsPreroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(WINBOOL bDiscontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    // IMediaSample2
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    friend class TMemAllocator;

    HRESULT TestFlag(DWORD flag);
    HRESULT ChangeFlag(DWORD flag, bool set);

    TCriticalSection Lock;
    TMemAllocator* const Allocator;  // no reference: the allocator owns the sample
    DWORD Flags = 0;
    DWORD TypeSpecificFlags = 0;
    DWORD StreamId = 0;
    std::unique_ptr<BYTE[]> Memory;
    BYTE* Data = nullptr;
    DWORD DataOffset = 0;
    LONG Size = 0;
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME Stop = 0;
    LONGLONG MediaStart = 0;
    LONGLONG MediaStop = 0;
    LONG ActualLength = 0;
    AM_MEDIA_TYPE MediaType{};

    // The allocator's free list runs through its samples (under the
    // allocator's lock), so that handing out and taking back allocate
    // nothing.
    TMediaSample* NextFree = nullptr;
    bool IsFree = false;
};

} // namespace tarnix

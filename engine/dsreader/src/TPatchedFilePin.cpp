/*
 * Serves a file's bytes through IAsyncReader with patches laid over them, so that a splitter
 * connected to the pin reads the changed content. The reader pulls: SyncRead and SyncReadAligned
 * check their arguments and turn them into an offset and a length for ReadAt, which reads and
 * patches under one lock. Queued requests are refused, so a read is over when its call returns.
 */
#include "TPatchedFilePin.h"

#include "TPatchedFileSource.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace tarnix {

namespace {

constexpr const char* kOutputPinName = "Output";
constexpr LONGLONG kTimeUnitsPerByte = 10000000;  // SyncReadAligned's sample times count bytes so

} // namespace

TPatchedFilePin::TPatchedFilePin(TPatchedFileSource* filter, ScopedHandle file, uint64_t size,
                                 std::vector<TBytePatch> patches)
    : TDirectShowPin(filter, kOutputPinName, PINDIR_OUTPUT), FFile(std::move(file)), FSize(size),
      FPatches(std::move(patches))
{
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IAsyncReader))
        return Found(static_cast<IAsyncReader*>(this), object);
    return TDirectShowPin::QueryInterface(iid, object);
}

bool TPatchedFilePin::CheckMediaType(const AM_MEDIA_TYPE& mediaType)
{
    // Only the major type is compared, so a proposal with any subtype passes.
    return IsEqualGUID(mediaType.majortype, MEDIATYPE_Stream);
}

bool TPatchedFilePin::GetMediaType(int index, AM_MEDIA_TYPE& mediaType)
{
    if (index != 0)
        return false;
    mediaType = AM_MEDIA_TYPE{};
    mediaType.majortype = MEDIATYPE_Stream;
    mediaType.subtype = GUID_NULL;
    mediaType.bFixedSizeSamples = TRUE;
    mediaType.lSampleSize = 1;
    mediaType.formattype = GUID_NULL;
    return true;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*,
                                                            IMemAllocator** ppActual)
{
    if (ppActual)
        *ppActual = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::Request(IMediaSample*, DWORD_PTR)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser)
{
    if (ppSample)
        *ppSample = nullptr;
    if (pdwUser)
        *pdwUser = 0;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::SyncReadAligned(IMediaSample* pSample)
{
    try {
        if (!pSample)
            return E_POINTER;
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* buffer = nullptr;
        if (FAILED(pSample->GetTime(&start, &stop)) || FAILED(pSample->GetPointer(&buffer)) || !buffer)
            return E_FAIL;
        const LONGLONG offset = start / kTimeUnitsPerByte;
        // Times are byte positions times 10,000,000: start 5,120,000,000 and stop 10,240,000,000
        // ask for 512 bytes from offset 512. A sample buffer of 256 bytes cuts that to 256, and
        // reading those 256 counts as complete.
        const LONGLONG wanted = std::min<LONGLONG>((stop - start) / kTimeUnitsPerByte, pSample->GetSize());
        if (offset < 0 || wanted < 0)
            return E_INVALIDARG;
        const size_t read = ReadAt(uint64_t(offset), buffer, size_t(wanted));
        pSample->SetActualDataLength(LONG(read));
        return read == size_t(wanted) ? S_OK : S_FALSE;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer)
{
    try {
        if (!pBuffer)
            return E_POINTER;
        if (llPosition < 0 || lLength < 0)
            return E_INVALIDARG;
        const size_t read = ReadAt(uint64_t(llPosition), pBuffer, size_t(lLength));
        // Fewer bytes than asked give S_FALSE, at the end of the file as well as after a failed
        // read, which ReadAt reports as 0 bytes.
        return read == size_t(lLength) ? S_OK : S_FALSE;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::Length(LONGLONG* pTotal, LONGLONG* pAvailable)
{
    if (!pTotal || !pAvailable)
        return E_POINTER;
    *pTotal = *pAvailable = LONGLONG(FSize);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::BeginFlush()
{
    // No request is ever pending, so there is nothing to cancel.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TPatchedFilePin::EndFlush()
{
    return S_OK;
}

size_t TPatchedFilePin::ReadAt(uint64_t offset, uint8_t* buffer, size_t bytes)
{
    // The handle has a single file position; without the lock another thread could move it between
    // the seek and the read.
    std::lock_guard lock(FReadLock);
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(offset);
    DWORD read = 0;
    // A larger offset would turn negative as a LONGLONG, and a larger count would be cut off by
    // the cast to DWORD.
    if (offset > uint64_t(INT64_MAX) || bytes > MAXDWORD ||
        SetFilePointerEx(FFile.get(), position, nullptr, FILE_BEGIN) != TRUE ||
        ReadFile(FFile.get(), buffer, DWORD(bytes), &read, nullptr) != TRUE)
        return 0;
    // Only the bytes really read are patched, in the caller's buffer; the file itself stays as it
    // is.
    ApplyPatches(FPatches, offset, buffer, read);
    return read;
}

} // namespace tarnix

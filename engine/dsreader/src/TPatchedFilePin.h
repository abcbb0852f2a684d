// The output pin of TPatchedFileSource: a byte stream (MEDIATYPE_Stream)
// that the splitter pulls through IAsyncReader, the file's bytes with the
// patches laid over them. Reads come on the splitter's own thread, also
// while the graph builder holds the filter's lock to connect the pin, so
// they take a lock of their own and never the filter's.
#pragma once

#include "SoundTrackPatches.h"

#include "dsframework/TDirectShowPin.h"

#include <tarnix/Lock.h>
#include <tarnix/UniqueHandle.h>

#include <strmif.h>

#include <vector>

namespace tarnix {

class TPatchedFileSource;

class TPatchedFilePin : public TDirectShowPin, public IAsyncReader {
public:
    // Reads `file` (owned from here on) of `size` bytes with `patches`.
    TPatchedFilePin(TPatchedFileSource* filter, ScopedHandle file, uint64_t size, std::vector<TBytePatch> patches);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TDirectShowPin)

    bool CheckMediaType(const AM_MEDIA_TYPE& mediaType) override;
    bool GetMediaType(int index, AM_MEDIA_TYPE& mediaType) override;

    // IAsyncReader. The platform's splitter reads with SyncRead and Length
    // only (Wine 8.0); the queued reads are not offered.
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                               IMemAllocator** ppActual) override;
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* pSample) override;
    // S_OK for every byte asked, S_FALSE when the file ended before.
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

private:
    // Bytes read at `offset`, patched.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t bytes);

    TLock FReadLock;  // the file's position between the seek and the read
    ScopedHandle FFile;
    const uint64_t FSize;
    const std::vector<TBytePatch> FPatches;
};

} // namespace tarnix

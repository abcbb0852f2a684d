/*
 * Makes, copies and frees AM_MEDIA_TYPE records with what they own: a format block from
 * CoTaskMemAlloc and a reference on pUnk. FreeMediaType empties a record but keeps its memory,
 * while DeleteMediaType frees the record too, so it suits only records from CoTaskMemAlloc.
 * CopyMediaType overwrites its target without freeing it; AssignMediaType frees it first.
 */
#include "MediaType.h"

#include <tarnix/ComPtr.h>

#include <cstring>
#include <new>
#include <utility>

namespace tarnix {

// With 4-byte pointers, three GUIDs take 48 bytes and six 4-byte fields take 24, which makes 72.
static_assert(sizeof(AM_MEDIA_TYPE) == 72, "AM_MEDIA_TYPE must have its published 32-bit layout");

AM_MEDIA_TYPE* CreateMediaType()
{
    auto* mediaType = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mediaType)
        throw std::bad_alloc();
    std::memset(mediaType, 0, sizeof(AM_MEDIA_TYPE));
    return mediaType;
}

void FreeMediaType(AM_MEDIA_TYPE* mediaType) noexcept
{
    if (!mediaType)
        return;
    ComPtr<IUnknown>::Attach(std::exchange(mediaType->pUnk, nullptr)).reset();
    if (mediaType->cbFormat != 0)
        CoTaskMemFree(mediaType->pbFormat);
    std::memset(mediaType, 0, sizeof(AM_MEDIA_TYPE));
}

void DeleteMediaType(AM_MEDIA_TYPE*& mediaType) noexcept
{
    if (!mediaType)
        return;
    FreeMediaType(mediaType);
    CoTaskMemFree(mediaType);
    mediaType = nullptr;
}

void CopyMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* target)
{
    std::memset(target, 0, sizeof(AM_MEDIA_TYPE));
    if (!source)
        return;
    // Built aside and stored last, so a failed allocation leaves the target zeroed and not sharing
    // the source's format block.
    AM_MEDIA_TYPE copy = *source;
    if (source->pbFormat && source->cbFormat > 0) {
        copy.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!copy.pbFormat)
            throw std::bad_alloc();
        std::memcpy(copy.pbFormat, source->pbFormat, source->cbFormat);
    }
    if (copy.pUnk)
        copy.pUnk->AddRef();
    *target = copy;
}

void AssignMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* target)
{
    // Without this test, freeing the target would destroy the source before it is copied.
    if (source == target)
        return;
    FreeMediaType(target);
    CopyMediaType(source, target);
}

} // namespace tarnix

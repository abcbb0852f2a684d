// Media type records (AM_MEDIA_TYPE, 72 bytes). A record owns two things:
// the interface reference in pUnk and, whenever cbFormat is not 0, the
// format block in pbFormat, which comes from the COM task allocator. A
// record handed to a DirectShow caller as its own allocation is itself a
// task-allocator block.
//
// These functions may raise std::bad_alloc; the interface methods that use
// them turn that into E_OUTOFMEMORY.
#pragma once

#include <windows.h>
#include <strmif.h>

namespace tarnix {

// A new record from the task allocator, all bytes zero.
AM_MEDIA_TYPE* CreateMediaType();

// Releases pUnk, frees the format block when cbFormat is not 0 and zeroes
// the whole record; the record itself stays.
void FreeMediaType(AM_MEDIA_TYPE* mediaType) noexcept;

// FreeMediaType, then frees the record itself and nulls the pointer. A null
// pointer is left alone.
void DeleteMediaType(AM_MEDIA_TYPE*& mediaType) noexcept;

// Zeroes the target (without freeing what it held) and, when source is not
// null, makes it a deep copy: pUnk gets a reference of its own and a format
// block of cbFormat > 0 bytes is copied into a new block. A pbFormat with
// cbFormat 0 owns nothing and is copied as the bare pointer. When the new
// block cannot be made the target is left all zero and std::bad_alloc is
// raised, so that the target never shares the source's block.
void CopyMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* target);

// FreeMediaType on the target, then CopyMediaType from source. Assigning a
// record to itself changes nothing.
void AssignMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* target);

} // namespace tarnix

// The owner of a whole record goes with the functions.
#include "TMediaTypePtr.h"

// Owns a media type record of its own allocation: one from CreateMediaType
// or one that a DirectShow enumerator handed over.
#pragma once

#include "MediaType.h"

namespace tarnix {

// Deletes the record (DeleteMediaType) when the scope ends.
class TMediaTypePtr {
public:
    TMediaTypePtr() noexcept = default;
    explicit TMediaTypePtr(AM_MEDIA_TYPE* mediaType) noexcept : p_(mediaType) {}
    ~TMediaTypePtr() { DeleteMediaType(p_); }
    TMediaTypePtr(const TMediaTypePtr&) = delete;
    TMediaTypePtr& operator=(const TMediaTypePtr&) = delete;

    AM_MEDIA_TYPE* get() const noexcept { return p_; }
    AM_MEDIA_TYPE* operator->() const noexcept { return p_; }
    AM_MEDIA_TYPE* release() noexcept
    {
        AM_MEDIA_TYPE* p = p_;
        p_ = nullptr;
        return p;
    }
    // For out-parameters of type AM_MEDIA_TYPE**.
    AM_MEDIA_TYPE** put() noexcept
    {
        DeleteMediaType(p_);
        return &p_;
    }

private:
    AM_MEDIA_TYPE* p_ = nullptr;
};

} // namespace tarnix

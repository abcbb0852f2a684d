// Owners of what AVIFile hands out: an open file, one of its streams, and a
// stream's frame decompressor; and the library's own use, from AVIFileInit
// to AVIFileExit. Header only: the programs that use them link avifil32
// themselves. Declared in the order file, stream, frames, they are
// given back in the reverse order, which AVIFile wants.
#pragma once

#include <tarnix/UniqueHandle.h>

#include <vfw.h>

namespace tarnix {

struct AviFileTraits {
    using pointer = PAVIFILE;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    // The count of the file's remaining references comes back; this owner's
    // reference is given back whatever it says.
    static bool Close(pointer h) noexcept
    {
        ::AVIFileRelease(h);
        return true;
    }
};

struct AviStreamTraits {
    using pointer = PAVISTREAM;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept
    {
        ::AVIStreamRelease(h);
        return true;
    }
};

struct AviGetFrameTraits {
    using pointer = PGETFRAME;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return SUCCEEDED(::AVIStreamGetFrameClose(h)); }
};

using ScopedAviFile = UniqueHandle<AviFileTraits>;
using ScopedAviStream = UniqueHandle<AviStreamTraits>;
using ScopedAviGetFrame = UniqueHandle<AviGetFrameTraits>;

// AVIFile initialised for the life of the object; made before the first
// owner above and gone after the last.
class TAviFileLibrary {
public:
    TAviFileLibrary() { ::AVIFileInit(); }
    ~TAviFileLibrary() { ::AVIFileExit(); }
    TAviFileLibrary(const TAviFileLibrary&) = delete;
    TAviFileLibrary& operator=(const TAviFileLibrary&) = delete;
};

} // namespace tarnix

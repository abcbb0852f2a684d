// Turns a decoded BGR24 picture as its container says it is to be shown
// (TPictureOrientation): quarter turns and mirror images, with libyuv's
// ARGB rotation and mirror (there is none for 24-bit pixels). The reader
// turns each picture after its colour conversion, so that every layout the
// platform decodes to goes the same way.
//
// Free of windows.h.
#pragma once

#include "PictureOrientation.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnix {

class TPictureTurn {
public:
    // For pictures of `width` x `rows` pixels as decoded.
    TPictureTurn(int32_t width, int32_t rows, TPictureOrientation orientation);

    // The turned picture's size.
    int32_t TurnedWidth() const noexcept { return orientation_.SwapsSides() ? rows_ : width_; }
    int32_t TurnedRows() const noexcept { return orientation_.SwapsSides() ? width_ : rows_; }

    // Where the decoded picture goes first: top-down BGR24 rows of
    // width x 3 bytes (SourcePitch()).
    uint8_t* Source() noexcept { return source_.data(); }
    ptrdiff_t SourcePitch() const noexcept { return ptrdiff_t(width_) * 3; }

    // Writes the turned picture's top row at `out`, the next at
    // `out + pitch` and so on (TurnedWidth() x 3 bytes a row). False when
    // the pitch cannot hold a row. Not thread-safe (its scratch pictures).
    bool Apply(uint8_t* out, ptrdiff_t pitch);

private:
    int32_t width_;
    int32_t rows_;
    TPictureOrientation orientation_;
    std::vector<uint8_t> source_;
    std::vector<uint8_t> argb_;     // the picture as ARGB
    std::vector<uint8_t> turned_;   // turned (and mirrored) ARGB
};

} // namespace tarnix

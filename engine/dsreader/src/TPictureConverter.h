// Turns one decoded picture of the platform's (YUV or RGB, in the layout that
// DirectShow's media types name) into the reader's own picture: 24-bit BGR,
// written row by row from the top into the caller's buffer, so that a caller
// who hands the last row of a bottom-up bitmap with a negative pitch gets a
// bottom-up BGR24 picture without a second copy.
//
// YUV is converted with libyuv (SIMD chosen at run time) in the colour
// matrix and range that ChooseColour decides. Free of windows.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnix {

// The layouts of decoded pictures the reader takes.
enum class TPixelLayout : uint8_t {
    Bgr24,  // DIB rows, each padded to 4 bytes; bottom-up unless the height is negative
    Bgr32,  // DIB rows of B, G, R, x; bottom-up unless the height is negative
    I420,   // planes Y, U, V; top-down
    YV12,   // planes Y, V, U; top-down
    NV12,   // plane Y, then one plane of U, V pairs; top-down
    YUY2,   // Y0 U Y1 V for each two pixels; top-down
    AYUV,   // four bytes a pixel, in the platform's order (see TPictureConverter.cpp); top-down
};

enum class TColourMatrix : uint8_t { Unknown, Bt601, Bt709, Bt2020 };
enum class TColourRange : uint8_t { Unknown, Limited, Full };

struct TColour {
    TColourMatrix Matrix = TColourMatrix::Unknown;
    TColourRange Range = TColourRange::Unknown;
    friend bool operator==(const TColour&, const TColour&) = default;
};

// The colour of a YUV stream: what the platform reported where it reported
// it; otherwise BT.601 below 720 lines and BT.709 from 720 lines (what
// encoders use for standard and high definition), limited range except for
// JPEG-coded video, whose pictures are full range by the JPEG standard.
TColour ChooseColour(TColour reported, int32_t rows, bool jpegCoded) noexcept;

class TPictureConverter {
public:
    // `width` and `rows` in pixels; `bottomUp` only matters for the RGB
    // layouts (YUV pictures are always top-down). The colour must be decided
    // (ChooseColour) for the YUV layouts.
    TPictureConverter(TPixelLayout layout, int32_t width, int32_t rows, bool bottomUp, TColour colour);

    // Bytes that one decoded picture of this layout and size takes.
    size_t PictureBytes() const noexcept { return pictureBytes_; }
    // Bytes of one output row (width × 3, without padding).
    size_t RowBytes() const noexcept { return size_t(width_) * 3; }

    // Writes the picture's top row at `out`, the next at `out + pitch` and so
    // on. False, writing nothing, when `size` is below PictureBytes() or the
    // pitch cannot hold a row. Not thread-safe (one scratch buffer).
    bool Convert(const uint8_t* data, size_t size, uint8_t* out, ptrdiff_t pitch);

private:
    TPixelLayout layout_;
    int32_t width_;
    int32_t rows_;
    bool bottomUp_;
    TColour colour_;
    size_t lumaStride_ = 0;    // bytes of a row of the first plane (or of the packed picture)
    size_t lumaRows_ = 0;      // rows of the first plane as laid out (4:2:0: an even number)
    size_t chromaStride_ = 0;  // bytes of a row of a chroma plane
    size_t chromaRows_ = 0;
    size_t pictureBytes_ = 0;
    std::vector<uint8_t> scratch_;  // rows of ARGB or planes of one row, for the packed layouts
};

} // namespace tarnix

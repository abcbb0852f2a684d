#include "OutputRows.h"

#include <cstring>

namespace tarnix::codec {

namespace {

constexpr int kRgbBytes = 3;
constexpr int kRgbxBytes = 4;

} // namespace

void WriteOutputRows(const uint8_t* picture, int64_t pictureStride, const TOutputLayout& layout, uint8_t* out)
{
    const size_t pixelBytes = size_t(layout.Width) * kRgbBytes;
    for (int32_t r = 0; r < layout.Height; ++r) {
        // Row r of the output in memory order; the picture's row 0 in
        // memory is the bottom row.
        const int32_t fromBottom = layout.TopDown ? layout.Height - 1 - r : r;
        const uint8_t* from = picture + int64_t(fromBottom) * pictureStride;
        uint8_t* to = out + size_t(r) * layout.Stride;
        if (layout.BitCount == 24) {
            std::memcpy(to, from, pixelBytes);
            std::memset(to + pixelBytes, 0, layout.Stride - pixelBytes);
        } else {
            for (int32_t x = 0; x < layout.Width; ++x, from += kRgbBytes, to += kRgbxBytes) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 0;
            }
        }
    }
}

} // namespace tarnix::codec

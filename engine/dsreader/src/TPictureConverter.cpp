#include "TPictureConverter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <cstdlib>
#include <cstring>

namespace tarnix {

namespace {

// From this many lines on, a stream without colour information is taken
// for high definition (BT.709).
constexpr int32_t kHighDefinitionRows = 720;
constexpr size_t kBgrBytes = 3;
constexpr size_t kBgrxBytes = 4;
constexpr size_t kYuy2BytesPerPixel = 2;
constexpr size_t kAyuvBytes = 4;
// Byte order of an AYUV pixel in memory. Microsoft's AYUV is V, U, Y, A;
// this platform's splitter hands on GStreamer's AYUV under the same subtype,
// A, Y, U, V (measured on Wine 8.0 with a 4:4:4 H.264 source: read as
// V, U, Y, A the picture came out with every channel wrong).
constexpr size_t kAyuvY = 1;
constexpr size_t kAyuvU = 2;
constexpr size_t kAyuvV = 3;

// DIB rows and the platform's YUV plane rows are padded to 4 bytes.
size_t Align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

const libyuv::YuvConstants* Constants(TColour colour)
{
    const bool full = colour.Range == TColourRange::Full;
    switch (colour.Matrix) {
    case TColourMatrix::Bt709:
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case TColourMatrix::Bt2020:
        return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    case TColourMatrix::Bt601:
    case TColourMatrix::Unknown:
        break;
    }
    return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

} // namespace

TColour ChooseColour(TColour reported, int32_t rows, bool jpegCoded) noexcept
{
    TColour colour = reported;
    if (colour.Matrix == TColourMatrix::Unknown)
        colour.Matrix = std::abs(rows) >= kHighDefinitionRows ? TColourMatrix::Bt709 : TColourMatrix::Bt601;
    if (colour.Range == TColourRange::Unknown)
        colour.Range = jpegCoded ? TColourRange::Full : TColourRange::Limited;
    return colour;
}

TPictureConverter::TPictureConverter(TPixelLayout layout, int32_t width, int32_t rows, bool bottomUp,
                                     TColour colour)
    : layout_(layout), width_(width < 0 ? 0 : width), rows_(rows < 0 ? 0 : rows), bottomUp_(bottomUp),
      colour_(colour)
{
    const size_t w = size_t(width_);
    const size_t h = size_t(rows_);
    switch (layout_) {
    case TPixelLayout::Bgr24:
        lumaStride_ = Align4(w * kBgrBytes);
        lumaRows_ = h;
        break;
    case TPixelLayout::Bgr32:
        lumaStride_ = w * kBgrxBytes;
        lumaRows_ = h;
        scratch_.resize(lumaStride_);
        break;
    case TPixelLayout::I420:
    case TPixelLayout::YV12:
        // The platform's layout (GStreamer's): Y rows padded to 4 bytes and
        // an even number of them, chroma rows of half the width (rounded up)
        // padded to 4 bytes.
        lumaStride_ = Align4(w);
        lumaRows_ = (h + 1) & ~size_t(1);
        chromaStride_ = Align4((w + 1) / 2);
        chromaRows_ = (h + 1) / 2;
        break;
    case TPixelLayout::NV12:
        lumaStride_ = Align4(w);
        lumaRows_ = (h + 1) & ~size_t(1);
        chromaStride_ = lumaStride_;
        chromaRows_ = (h + 1) / 2;
        break;
    case TPixelLayout::YUY2:
        lumaStride_ = Align4(((w + 1) & ~size_t(1)) * kYuy2BytesPerPixel);
        lumaRows_ = h;
        scratch_.resize(w + 2 * ((w + 1) / 2));
        break;
    case TPixelLayout::AYUV:
        lumaStride_ = w * kAyuvBytes;
        lumaRows_ = h;
        scratch_.resize(w * 3);
        break;
    }
    const size_t chromaPlanes = layout_ == TPixelLayout::NV12 ? 1 : 2;
    pictureBytes_ = lumaStride_ * lumaRows_ + (chromaRows_ ? chromaPlanes * chromaStride_ * chromaRows_ : 0);
}

bool TPictureConverter::Convert(const uint8_t* data, size_t size, uint8_t* out, ptrdiff_t pitch)
{
    if (!data || !out || size < pictureBytes_ || size_t(pitch < 0 ? -pitch : pitch) < RowBytes() ||
        width_ == 0 || rows_ == 0)
        return false;
    const int w = width_;
    const int h = rows_;
    const int dstStride = static_cast<int>(pitch);
    const libyuv::YuvConstants* constants = Constants(colour_);
    const uint8_t* y = data;
    const uint8_t* chroma1 = data + lumaStride_ * lumaRows_;
    const uint8_t* chroma2 = chroma1 + chromaStride_ * chromaRows_;
    // The source row that output row r comes from.
    auto sourceRow = [&](int r) { return data + lumaStride_ * size_t(bottomUp_ ? h - 1 - r : r); };

    switch (layout_) {
    case TPixelLayout::Bgr24:
        for (int r = 0; r < h; ++r)
            std::memcpy(out + ptrdiff_t(r) * pitch, sourceRow(r), RowBytes());
        return true;
    case TPixelLayout::Bgr32:
        for (int r = 0; r < h; ++r)
            libyuv::ARGBToRGB24(sourceRow(r), int(lumaStride_), out + ptrdiff_t(r) * pitch, dstStride, w, 1);
        return true;
    case TPixelLayout::I420:
        return libyuv::I420ToRGB24Matrix(y, int(lumaStride_), chroma1, int(chromaStride_), chroma2,
                                         int(chromaStride_), out, dstStride, constants, w, h) == 0;
    case TPixelLayout::YV12:
        return libyuv::I420ToRGB24Matrix(y, int(lumaStride_), chroma2, int(chromaStride_), chroma1,
                                         int(chromaStride_), out, dstStride, constants, w, h) == 0;
    case TPixelLayout::NV12:
        return libyuv::NV12ToRGB24Matrix(y, int(lumaStride_), chroma1, int(chromaStride_), out, dstStride,
                                         constants, w, h) == 0;
    case TPixelLayout::YUY2:
    {
        // Each row into its 4:2:2 planes, then the 4:2:2 conversion (this
        // libyuv has no YUY2 conversion with a choice of matrix).
        const int halfWidth = (w + 1) / 2;
        uint8_t* rowY = scratch_.data();
        uint8_t* rowU = rowY + w;
        uint8_t* rowV = rowU + halfWidth;
        for (int r = 0; r < h; ++r) {
            libyuv::YUY2ToI422(y + lumaStride_ * size_t(r), int(lumaStride_), rowY, w, rowU, halfWidth, rowV,
                               halfWidth, w, 1);
            libyuv::I422ToRGB24Matrix(rowY, w, rowU, halfWidth, rowV, halfWidth, out + ptrdiff_t(r) * pitch,
                                      dstStride, constants, w, 1);
        }
        return true;
    }
    case TPixelLayout::AYUV: {
        // Split each row into its three planes, then the 4:4:4 conversion.
        uint8_t* rowY = scratch_.data();
        uint8_t* rowU = rowY + w;
        uint8_t* rowV = rowU + w;
        for (int r = 0; r < h; ++r) {
            const uint8_t* pixel = y + lumaStride_ * size_t(r);
            for (int x = 0; x < w; ++x, pixel += kAyuvBytes) {
                rowY[x] = pixel[kAyuvY];
                rowU[x] = pixel[kAyuvU];
                rowV[x] = pixel[kAyuvV];
            }
            libyuv::I444ToRGB24Matrix(rowY, w, rowU, w, rowV, w, out + ptrdiff_t(r) * pitch, dstStride, constants, w,
                                      1);
        }
        return true;
    }
    }
    return false;
}

} // namespace tarnix

#include "DecodeFormat.h"

#include "export/ReferenceStream.h"

namespace tarnix::codec {

namespace {

constexpr uint16_t kOutputBitCountRgb24 = 24;
constexpr uint16_t kOutputBitCountRgb32 = 32;
constexpr uint16_t kPlanes = 1;
constexpr int kBitsPerByte = 8;
constexpr int64_t kRowAlign = 4;

uint32_t LowerFourCC(uint32_t code)
{
    uint32_t lower = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(code >> (8 * i));
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c - 'A' + 'a');
        lower |= uint32_t(c) << (8 * i);
    }
    return lower;
}

} // namespace

bool SameFourCC(uint32_t a, uint32_t b)
{
    return LowerFourCC(a) == LowerFourCC(b);
}

int64_t RgbStride(int64_t width, int bitCount)
{
    return (width * bitCount / kBitsPerByte + kRowAlign - 1) / kRowAlign * kRowAlign;
}

bool IsReferenceInput(const TBitmapHeader& in)
{
    if (in.Size < kBitmapHeaderBytes || !SameFourCC(in.Compression, kReferenceCompression) ||
        in.BitCount != kInputBitCount || in.Width <= 0 || in.Height <= 0)
        return false;
    return RgbStride(in.Width, kOutputBitCountRgb32) <= kMaxOutputBytes / in.Height;
}

std::optional<TOutputLayout> OutputLayout(const TBitmapHeader& in, const TBitmapHeader& out)
{
    if (!IsReferenceInput(in))
        return std::nullopt;
    if (out.Size < kBitmapHeaderBytes || out.Compression != kCompressionRgb || out.Planes != kPlanes ||
        (out.BitCount != kOutputBitCountRgb24 && out.BitCount != kOutputBitCountRgb32) || out.Width != in.Width ||
        (out.Height != in.Height && out.Height != -in.Height))
        return std::nullopt;
    TOutputLayout layout;
    layout.Width = in.Width;
    layout.Height = in.Height;
    layout.BitCount = out.BitCount;
    layout.TopDown = out.Height < 0;
    layout.Stride = uint32_t(RgbStride(in.Width, out.BitCount));
    layout.Bytes = layout.Stride * uint32_t(in.Height);
    if (out.SizeImage != 0 && out.SizeImage < layout.Bytes)
        return std::nullopt;  // the caller's buffer is said to be smaller than the picture
    return layout;
}

TBitmapHeader DefaultOutput(const TBitmapHeader& in)
{
    TBitmapHeader out;
    out.Size = kBitmapHeaderBytes;
    out.Width = in.Width;
    out.Height = in.Height;
    out.Planes = kPlanes;
    out.BitCount = kOutputBitCountRgb24;
    out.Compression = kCompressionRgb;
    out.SizeImage = uint32_t(RgbStride(in.Width, kOutputBitCountRgb24) * in.Height);
    return out;
}

} // namespace tarnix::codec

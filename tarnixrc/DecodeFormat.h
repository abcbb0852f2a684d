// The formats the codec takes and gives, as data: the reference stream's
// input format and the three output forms (24-bit bottom-up, 24-bit
// top-down, 32-bit), all BI_RGB with rows on 4-byte boundaries. No
// windows.h; the driver copies the platform's BITMAPINFOHEADER into
// TBitmapHeader field by field.
#pragma once

#include <cstdint>
#include <optional>

namespace tarnix::codec {

// The fields of a BITMAPINFOHEADER that the codec looks at.
struct TBitmapHeader {
    uint32_t Size = 0;  // biSize
    int32_t Width = 0;
    int32_t Height = 0;  // negative: rows go top-down
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
    uint32_t SizeImage = 0;
};

inline constexpr uint32_t kBitmapHeaderBytes = 40;  // sizeof(BITMAPINFOHEADER)
inline constexpr uint32_t kCompressionRgb = 0;      // BI_RGB
inline constexpr uint16_t kInputBitCount = 24;      // the reference stream's biBitCount
// The largest output: its size must fit biSizeImage and a buffer of a
// 32-bit process.
inline constexpr int64_t kMaxOutputBytes = 0x7FFFFFFF;

// Four-character codes compared without regard to ASCII case: AVIFile asks
// with the stream header's "TRNX", direct callers with "trnx".
bool SameFourCC(uint32_t a, uint32_t b);

// Whether `in` is the reference stream's format: compression "trnx" (any
// case), 24 bits, a positive width and height, a full header, and a size
// whose largest output form still fits kMaxOutputBytes.
bool IsReferenceInput(const TBitmapHeader& in);

// Where the rows of one output picture go.
struct TOutputLayout {
    int32_t Width = 0;
    int32_t Height = 0;     // rows, positive
    uint16_t BitCount = 24;  // 24 or 32
    bool TopDown = false;    // the first row in memory is the top row
    uint32_t Stride = 0;     // bytes from one row to the next in memory
    uint32_t Bytes = 0;      // Stride * Height
};

// The layout of `out` for a reference input `in`, or nothing when the codec
// cannot write it: BI_RGB, 24 or 32 bits, one plane, in's width, in's
// height (either sign), and a biSizeImage of 0 or at least the picture.
std::optional<TOutputLayout> OutputLayout(const TBitmapHeader& in, const TBitmapHeader& out);

// The default output for `in`: 24-bit BI_RGB, bottom-up, in's size.
TBitmapHeader DefaultOutput(const TBitmapHeader& in);

// Row distance of a BI_RGB picture: width * bits / 8 rounded up to 4 bytes.
int64_t RgbStride(int64_t width, int bitCount);

} // namespace tarnix::codec

// The picture conversion on its own: every layout the platform can deliver
// gives the same BGR24 picture for the same content, at odd sizes too, and
// YUV comes out as the textbook formulas of the chosen matrix and range say.
#include "TPictureConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tarnix {
namespace {

// The most a colour channel may differ from Formula's rounded result, in steps of the 0 to 255
// scale.
constexpr int kMaxFormulaDifference = 2;

struct Size {
    int width, height;
};
// One whole chroma block, two sizes odd in both directions, where the last chroma column and row
// cover a single pixel, and a picture of one row.
const Size kSizes[] = {{2, 2}, {161, 121}, {7, 3}, {64, 1}};

// A 4:4:4 picture whose chroma is the same over every 2x2 block, so that
// each subsampled layout holds it exactly.
struct Yuv {
    int width, height;
    std::vector<uint8_t> y, u, v;  // full size each
};

// The same seed gives the same picture, because the standard fixes the output of mt19937. Luma is
// 16 to 235 and chroma 16 to 240.
Yuv RandomPicture(Size size, unsigned seed)
{
    std::mt19937 random(seed);
    Yuv p{size.width, size.height, {}, {}, {}};
    const size_t n = size_t(size.width) * size.height;
    p.y.resize(n);
    p.u.resize(n);
    p.v.resize(n);
    for (int row = 0; row < size.height; ++row) {
        for (int x = 0; x < size.width; ++x) {
            const size_t i = size_t(row) * size.width + x;
            p.y[i] = uint8_t(16 + random() % 220);
            if (row % 2 == 0 && x % 2 == 0) {
                p.u[i] = uint8_t(16 + random() % 225);
                p.v[i] = uint8_t(16 + random() % 225);
            } else {
                // The top left pixel of the 2x2 block, which the row by row order has filled
                // already: column 5 of row 3 copies from column 4 of row 2.
                const size_t block = size_t(row / 2 * 2) * size.width + x / 2 * 2;
                p.u[i] = p.u[block];
                p.v[i] = p.v[block];
            }
        }
    }
    return p;
}

// Rounds up to a multiple of 4: 161 becomes 164, and 164 stays.
size_t Align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

// The picture in the platform's layout of `layout`.
std::vector<uint8_t> Pack(const Yuv& p, TPixelLayout layout)
{
    const size_t w = size_t(p.width), h = size_t(p.height);
    // The luma plane has an even number of rows, so 121 rows take up 122 and the chroma starts
    // after the unused one.
    const size_t lumaStride = Align4(w), lumaRows = (h + 1) & ~size_t(1);
    // Rounded up, so that an odd last column or row still has its chroma: 161x121 gives 81x61.
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> out;
    auto at = [&](const std::vector<uint8_t>& plane, size_t x, size_t row) { return plane[row * w + x]; };
    switch (layout) {
    case TPixelLayout::I420:
    case TPixelLayout::YV12:
    case TPixelLayout::NV12: {
        const bool nv12 = layout == TPixelLayout::NV12;
        // NV12 keeps U and V side by side in rows as long as the luma's; the planar layouts have
        // rows of half the width, aligned on their own: 84 bytes for 81 samples.
        const size_t chromaStride = nv12 ? lumaStride : Align4(cw);
        // At 161x121 this is 164 * 122 + 2 * 84 * 61 = 30256 bytes for I420 and YV12, and 30012
        // for NV12. Padding keeps the value 0x55, so a converter that takes it for picture content
        // gives wrong colours.
        out.assign(lumaStride * lumaRows + (nv12 ? 1 : 2) * chromaStride * ch, 0x55);
        for (size_t row = 0; row < h; ++row)
            for (size_t x = 0; x < w; ++x)
                out[row * lumaStride + x] = at(p.y, x, row);
        uint8_t* chroma = out.data() + lumaStride * lumaRows;
        for (size_t row = 0; row < ch; ++row) {
            for (size_t x = 0; x < cw; ++x) {
                // Takes the block's top left pixel. The last one is column 2 * 80 = 160, still
                // inside a width of 161.
                const uint8_t u = at(p.u, 2 * x, 2 * row), v = at(p.v, 2 * x, 2 * row);
                if (nv12) {
                    chroma[row * chromaStride + 2 * x] = u;
                    chroma[row * chromaStride + 2 * x + 1] = v;
                } else {
                    // YV12 has the V plane first and I420 the U plane; the other plane begins ch
                    // rows later.
                    const bool yv12 = layout == TPixelLayout::YV12;
                    chroma[(yv12 ? ch : 0) * chromaStride + row * chromaStride + x] = u;
                    chroma[(yv12 ? 0 : ch) * chromaStride + row * chromaStride + x] = v;
                }
            }
        }
        return out;
    }
    case TPixelLayout::YUY2: {
        // Two pixels share 4 bytes, and an odd last pixel takes a full group: 161 pixels need 81 *
        // 4 = 324 bytes.
        const size_t stride = Align4(cw * 4);
        out.assign(stride * h, 0x55);
        for (size_t row = 0; row < h; ++row) {
            for (size_t x = 0; x < cw; ++x) {
                uint8_t* q = &out[row * stride + 4 * x];
                q[0] = at(p.y, 2 * x, row);
                q[1] = at(p.u, 2 * x, row);
                // At an odd width the last group has no second pixel, and its luma is set to 0.
                q[2] = 2 * x + 1 < w ? at(p.y, 2 * x + 1, row) : 0;
                q[3] = at(p.v, 2 * x, row);
            }
        }
        return out;
    }
    case TPixelLayout::AYUV:
        // Four bytes per pixel are aligned already, so the rows have no padding.
        out.assign(w * 4 * h, 0);
        for (size_t row = 0; row < h; ++row) {
            for (size_t x = 0; x < w; ++x) {
                uint8_t* q = &out[(row * w + x) * 4];
                q[0] = 0xFF;  // the platform's order: A, Y, U, V
                q[1] = at(p.y, x, row);
                q[2] = at(p.u, x, row);
                q[3] = at(p.v, x, row);
            }
        }
        return out;
    // The RGB layouts have no YUV content to pack; their test builds its own picture, and the
    // result here is empty.
    case TPixelLayout::Bgr24:
    case TPixelLayout::Bgr32:
        break;
    }
    return out;
}

// The textbook conversion of one pixel.
void Formula(int y, int u, int v, TColour colour, int bgr[3])
{
    // Any matrix other than Bt709 is treated as Bt601, so the colours tested with this formula
    // must be one of these two.
    const double kr = colour.Matrix == TColourMatrix::Bt709 ? 0.2126 : 0.299;
    const double kb = colour.Matrix == TColourMatrix::Bt709 ? 0.0722 : 0.114;
    const bool full = colour.Range == TColourRange::Full;
    // Limited range stretches luma 16 to 235 over 0 to 255, and chroma by 255 / 224 around 128.
    const double luma = full ? y : (y - 16) * 255.0 / 219;
    const double cb = full ? u - 128 : (u - 128) * 255.0 / 224;
    const double cr = full ? v - 128 : (v - 128) * 255.0 / 224;
    const double r = luma + 2 * (1 - kr) * cr;
    const double b = luma + 2 * (1 - kb) * cb;
    // Luma is the weighted sum of red, green and blue with weights that add up to 1, so green
    // follows from the other two.
    const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
    // Random YUV often lies outside the RGB cube: in limited Bt601, y = 235 with v = 240 gives a
    // red of about 434, which becomes 255.
    bgr[0] = std::clamp(int(std::lround(b)), 0, 255);
    bgr[1] = std::clamp(int(std::lround(g)), 0, 255);
    bgr[2] = std::clamp(int(std::lround(r)), 0, 255);
}

const TColour kColours[] = {
    {TColourMatrix::Bt601, TColourRange::Limited},
    {TColourMatrix::Bt709, TColourRange::Limited},
    {TColourMatrix::Bt601, TColourRange::Full},
};

TEST(PictureConverter, EveryYuvLayoutGivesTheFormulasPicture)
{
    const TPixelLayout layouts[] = {TPixelLayout::I420, TPixelLayout::YV12, TPixelLayout::NV12, TPixelLayout::YUY2,
                                    TPixelLayout::AYUV};
    for (const Size size : kSizes) {
        for (const TColour colour : kColours) {
            // The seed depends on the size alone (161121 for 161x121), so each layout and colour
            // gets the same picture.
            const Yuv picture = RandomPicture(size, unsigned(size.width * 1000 + size.height));
            const size_t rowBytes = size_t(size.width) * 3;
            // The output of the first layout in the list, I420. The others must match it byte for
            // byte, which is stricter than the tolerance against the formula.
            std::vector<uint8_t> first;
            for (const TPixelLayout layout : layouts) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " layout " << int(layout)
                                                << " matrix " << int(colour.Matrix) << " range "
                                                << int(colour.Range));
                const std::vector<uint8_t> packed = Pack(picture, layout);
                TPictureConverter converter(layout, size.width, size.height, false, colour);
                // Ties the converter's idea of strides and padding to Pack's before any picture is
                // converted.
                ASSERT_EQ(converter.PictureBytes(), packed.size());
                // Bottom-up output, as the host hands it: the last row and a
                // negative pitch.
                std::vector<uint8_t> out(rowBytes * size.height, 0xCD);
                ASSERT_TRUE(converter.Convert(packed.data(), packed.size(), out.data() + rowBytes * (size.height - 1),
                                              -ptrdiff_t(rowBytes)));
                int worst = 0;
                for (int row = 0; row < size.height; ++row) {
                    // Undoes the bottom-up output: the picture's row 0 is the last row in the
                    // buffer.
                    const uint8_t* got = &out[rowBytes * size_t(size.height - 1 - row)];
                    for (int x = 0; x < size.width; ++x) {
                        const size_t i = size_t(row) * size.width + x;
                        int want[3];
                        Formula(picture.y[i], picture.u[i], picture.v[i], colour, want);
                        for (int c = 0; c < 3; ++c)
                            worst = std::max(worst, std::abs(int(got[x * 3 + c]) - want[c]));
                    }
                }
                // Checked once per picture with the largest difference, so a wrong conversion
                // gives one message instead of one per pixel.
                EXPECT_LE(worst, kMaxFormulaDifference);
                if (first.empty())
                    first = out;
                else
                    EXPECT_TRUE(out == first) << "differs from the I420 conversion of the same picture";
            }
        }
    }
}

TEST(PictureConverter, RgbLayoutsAreCopiedWithTheirRowOrder)
{
    for (const Size size : kSizes) {
        std::mt19937 random(7);
        const size_t rowBytes = size_t(size.width) * 3;
        std::vector<uint8_t> topDown(rowBytes * size.height);
        for (uint8_t& b : topDown)
            b = uint8_t(random());
        for (const bool bottomUp : {true, false}) {
            for (const TPixelLayout layout : {TPixelLayout::Bgr24, TPixelLayout::Bgr32}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " bottom-up " << bottomUp
                                                << " layout " << int(layout));
                const size_t pixelBytes = layout == TPixelLayout::Bgr24 ? 3 : 4;
                // Rows are padded to 4 bytes: at a width of 161, 483 bytes become 484 in Bgr24,
                // while Bgr32 has 644 and needs none.
                const size_t stride = Align4(size.width * pixelBytes);
                // The filler stays in the row padding and in the fourth byte of Bgr32 pixels, and
                // must not turn up in the output.
                std::vector<uint8_t> dib(stride * size.height, 0x77);
                for (int row = 0; row < size.height; ++row) {
                    const int dibRow = bottomUp ? size.height - 1 - row : row;
                    for (int x = 0; x < size.width; ++x)
                        std::copy_n(&topDown[row * rowBytes + x * 3], 3, &dib[dibRow * stride + x * pixelBytes]);
                }
                TPictureConverter converter(layout, size.width, size.height, bottomUp, {});
                std::vector<uint8_t> out(rowBytes * size.height);
                // The output is asked for top-down each time, so both source row orders must give
                // the same bytes.
                ASSERT_TRUE(converter.Convert(dib.data(), dib.size(), out.data(), ptrdiff_t(rowBytes)));
                EXPECT_TRUE(out == topDown);
            }
        }
    }
}

TEST(PictureConverter, RefusesShortPicturesAndNarrowPitches)
{
    // An odd size, so the required byte count includes row padding and the extra luma row.
    TPictureConverter converter(TPixelLayout::I420, 161, 121, false, ChooseColour({}, 121, false));
    std::vector<uint8_t> data(converter.PictureBytes());
    std::vector<uint8_t> out(161 * 3 * 121);
    EXPECT_FALSE(converter.Convert(data.data(), data.size() - 1, out.data(), 161 * 3));
    EXPECT_FALSE(converter.Convert(data.data(), data.size(), out.data(), 161 * 3 - 1));
    // The same buffers with the exact size and the smallest pitch, 483 bytes, are accepted, which
    // shows that the single missing byte caused each refusal above.
    EXPECT_TRUE(converter.Convert(data.data(), data.size(), out.data(), 161 * 3));
}

TEST(PictureConverter, ColourFollowsTheReportElseHeightAndJpegCoding)
{
    struct Case {
        TColour reported;
        int rows;
        bool jpeg;
        TColour chosen;
    };
    const TColour none{};
    // The matrix and the range are chosen independently. A reported value wins; an unknown matrix
    // goes by height, with Bt709 from 720 rows on, and an unknown range is full for JPEG and
    // limited otherwise. The seventh case mixes both: the reported limited range holds in spite of
    // JPEG, while the matrix comes from the 480 rows.
    const Case cases[] = {
        {none, 480, false, {TColourMatrix::Bt601, TColourRange::Limited}},
        {none, 719, false, {TColourMatrix::Bt601, TColourRange::Limited}},
        {none, 720, false, {TColourMatrix::Bt709, TColourRange::Limited}},
        {none, 1080, true, {TColourMatrix::Bt709, TColourRange::Full}},
        {none, 480, true, {TColourMatrix::Bt601, TColourRange::Full}},
        {{TColourMatrix::Bt709, TColourRange::Unknown}, 480, false, {TColourMatrix::Bt709, TColourRange::Limited}},
        {{TColourMatrix::Unknown, TColourRange::Limited}, 480, true, {TColourMatrix::Bt601, TColourRange::Limited}},
        {{TColourMatrix::Bt2020, TColourRange::Full}, 480, false, {TColourMatrix::Bt2020, TColourRange::Full}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseColour(c.reported, c.rows, c.jpeg), c.chosen) << c.rows << " " << c.jpeg;
}

} // namespace
} // namespace tarnix

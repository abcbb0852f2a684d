// The field weaver on pictures made here the way the platform's
// deinterlacer makes them (each field's own rows kept, the other field's
// rows the rounded mean of their neighbours, as GStreamer's linear method
// does), in every layout the reader takes: the woven frame must be the
// frame the fields were cut from, byte for byte, whichever field comes
// first; and the pairing of pictures into frames on the field grid.
#include "TFieldWeaver.h"
#include "TPictureConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tarnix {
namespace {

constexpr int kWidth = 90;  // not a multiple of 4: the rows are padded
constexpr int kRows = 64;
constexpr position::TFrameRate kFieldRate{50, 1};
constexpr int64_t kFieldTime = 200000;  // 100 ns at 50 fields a second

// A frame whose every byte differs from its neighbours' above and below
// (the moving horizontal detail of interlaced video).
std::vector<uint8_t> Frame(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> frame(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : frame) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    return frame;
}

// The picture of one field: the rows of `parity` kept, the others the
// rounded mean of the kept rows around them (the first and the last row
// copy their one neighbour).
std::vector<uint8_t> FieldPicture(const std::vector<uint8_t>& frame, const std::vector<TRowPlane>& planes, size_t parity)
{
    std::vector<uint8_t> picture = frame;
    for (const TRowPlane& plane : planes) {
        for (size_t r = 1 - parity; r < plane.Rows; r += 2) {
            uint8_t* row = picture.data() + plane.Offset + plane.Stride * r;
            const uint8_t* above = r > 0 ? row - plane.Stride : row + plane.Stride;
            const uint8_t* below = r + 1 < plane.Rows ? row + plane.Stride : above;
            for (size_t x = 0; x < plane.RowBytes; ++x)
                row[x] = uint8_t((above[x] + below[x] + 1) / 2);
        }
    }
    return picture;
}

TSampleDataPtr Sample(const std::vector<uint8_t>& bytes, int64_t start)
{
    auto sample = std::make_unique<TSampleData>();
    sample->Data = TSampleBytes(new uint8_t[bytes.size()]);
    std::memcpy(sample->Data.get(), bytes.data(), bytes.size());
    sample->DataSize = int32_t(bytes.size());
    sample->Count = 1;
    sample->StartTime = start;
    sample->StopTime = start + kFieldTime;
    return sample;
}

// Only the bytes of picture rows count (the padding is the platform's).
bool SamePicture(const TSampleData& picture, const std::vector<uint8_t>& frame, const std::vector<TRowPlane>& planes)
{
    for (const TRowPlane& plane : planes)
        for (size_t r = 0; r < plane.Rows; ++r)
            if (std::memcmp(picture.Data.get() + plane.Offset + plane.Stride * r,
                            frame.data() + plane.Offset + plane.Stride * r, plane.RowBytes) != 0)
                return false;
    return true;
}

struct LayoutCase {
    const char* name;
    TPixelLayout layout;
};

const LayoutCase kLayouts[] = {
    {"I420", TPixelLayout::I420}, {"YV12", TPixelLayout::YV12}, {"NV12", TPixelLayout::NV12},
    {"YUY2", TPixelLayout::YUY2}, {"AYUV", TPixelLayout::AYUV}, {"BGR24", TPixelLayout::Bgr24},
    {"BGR32", TPixelLayout::Bgr32},
};

TEST(FieldWeaver, PlanesCoverThePictureAsTheConverterReadsIt)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        const std::vector<TRowPlane> planes = PicturePlanes(c.layout, kWidth, kRows - 1);
        const TRowPlane& last = planes.back();
        const TPictureConverter converter(c.layout, kWidth, kRows - 1, false, {TColourMatrix::Bt601, TColourRange::Limited});
        // The last plane's last row ends within the picture, less than a
        // stride before its end.
        const size_t end = last.Offset + last.Stride * (last.Rows - 1) + last.RowBytes;
        EXPECT_LE(end, converter.PictureBytes());
        EXPECT_GT(end + last.Stride, converter.PictureBytes());
        EXPECT_EQ(planes.front().Rows, size_t(kRows - 1));
    }
}

TEST(FieldWeaver, WeavesEachFramesTwoFieldPicturesBackIntoTheFrame)
{
    for (const LayoutCase& c : kLayouts) {
        for (const bool topFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (topFirst ? ", top field first" : ", bottom field first"));
            const std::vector<TRowPlane> planes = PicturePlanes(c.layout, kWidth, kRows);
            const TPictureConverter converter(c.layout, kWidth, kRows, false, {TColourMatrix::Bt601, TColourRange::Limited});
            TFieldWeaver weaver(planes, kFieldRate);
            const size_t firstParity = topFirst ? 0 : 1;
            for (int n = 0; n < 3; ++n) {
                const std::vector<uint8_t> frame = Frame(converter.PictureBytes(), uint32_t(n + 7));
                TSampleDataPtr earlier;
                EXPECT_FALSE(weaver.Add(Sample(FieldPicture(frame, planes, firstParity), 2 * n * kFieldTime), earlier));
                EXPECT_FALSE(earlier);
                TSampleDataPtr woven =
                    weaver.Add(Sample(FieldPicture(frame, planes, 1 - firstParity), (2 * n + 1) * kFieldTime), earlier);
                EXPECT_FALSE(earlier);
                ASSERT_TRUE(woven);
                EXPECT_TRUE(SamePicture(*woven, frame, planes)) << "frame " << n;
                EXPECT_EQ(woven->StartTime, 2 * n * kFieldTime);
                EXPECT_EQ(woven->StopTime, (2 * n + 2) * kFieldTime);
                EXPECT_EQ(weaver.TopFieldFirst(), topFirst);
            }
            EXPECT_FALSE(weaver.Flush());
        }
    }
}

TEST(FieldWeaver, AFlatPictureKeepsTheFieldOrderLastSeen)
{
    const std::vector<TRowPlane> planes = PicturePlanes(TPixelLayout::I420, kWidth, kRows);
    const TPictureConverter converter(TPixelLayout::I420, kWidth, kRows, false, {});
    TFieldWeaver weaver(planes, kFieldRate);
    const std::vector<uint8_t> detailed = Frame(converter.PictureBytes(), 3);
    TSampleDataPtr earlier;
    weaver.Add(Sample(FieldPicture(detailed, planes, 1), 0), earlier);
    ASSERT_TRUE(weaver.Add(Sample(FieldPicture(detailed, planes, 0), kFieldTime), earlier));
    ASSERT_FALSE(weaver.TopFieldFirst());
    const std::vector<uint8_t> flat(converter.PictureBytes(), 16);
    weaver.Add(Sample(flat, 2 * kFieldTime), earlier);
    TSampleDataPtr woven = weaver.Add(Sample(flat, 3 * kFieldTime), earlier);
    ASSERT_TRUE(woven);
    EXPECT_FALSE(weaver.TopFieldFirst());
    EXPECT_TRUE(SamePicture(*woven, flat, planes));
}

// Which pictures come out, and stamped when, for field pictures arriving at
// the given field numbers (the grid starts at the first one's time).
struct PairingCase {
    const char* name;
    std::vector<int64_t> fields;      // field numbers in arrival order
    std::vector<int64_t> frameStarts; // field number each handed-on picture starts at
    std::vector<bool> woven;          // whether it is two fields woven
    bool heldAtEnd;                   // Flush hands on one more first field
};

const PairingCase kPairings[] = {
    {"every field", {0, 1, 2, 3, 4, 5}, {0, 2, 4}, {true, true, true}, false},
    {"the stream ends after a first field", {0, 1, 2}, {0}, {true}, true},
    {"a second field lost", {0, 2, 3}, {0, 2}, {false, true}, false},
    {"a first field lost", {0, 1, 3, 4, 5}, {0, 2, 4}, {true, false, true}, false},
    {"a seek lands on a second field", {0, 1, 7, 8, 9}, {0, 6, 8}, {true, false, true}, false},
};

TEST(FieldWeaver, PairsPicturesOnTheFieldGrid)
{
    const std::vector<TRowPlane> planes = PicturePlanes(TPixelLayout::I420, kWidth, kRows);
    const TPictureConverter converter(TPixelLayout::I420, kWidth, kRows, false, {});
    // The grid's origin: a late start (an MPEG program stream's first
    // picture at 0.5 s, which is 12.5 frames at 25 fps).
    const int64_t origin = 5000000;
    for (const PairingCase& c : kPairings) {
        SCOPED_TRACE(c.name);
        TFieldWeaver weaver(planes, kFieldRate);
        TSampleDataPtr earlier;
        std::vector<TSampleDataPtr> out;
        const std::vector<uint8_t> frame = Frame(converter.PictureBytes(), 11);
        for (int64_t field : c.fields) {
            TSampleDataPtr got =
                weaver.Add(Sample(FieldPicture(frame, planes, size_t(field % 2)), origin + field * kFieldTime), earlier);
            if (earlier)
                out.push_back(std::move(earlier));
            if (got)
                out.push_back(std::move(got));
        }
        ASSERT_EQ(out.size(), c.frameStarts.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i]->StartTime, origin + c.frameStarts[i] * kFieldTime) << "picture " << i;
            EXPECT_EQ(SamePicture(*out[i], frame, planes), c.woven[i]) << "picture " << i;
        }
        EXPECT_EQ(weaver.Flush() != nullptr, c.heldAtEnd);
    }
}

TEST(FieldWeaver, FieldsAreDeliveredAtExactlyTwiceTheContainersRate)
{
    struct {
        position::TFrameRate delivered, container;
        bool fields;
    } const cases[] = {
        {{50, 1}, {25, 1}, true},
        {{60000, 1001}, {30000, 1001}, true},
        {{25, 1}, {25, 1}, false},
        {{50, 1}, {50, 1}, false},
        {{60, 1}, {30000, 1001}, false},
        {{50, 1}, {}, false},
        {{}, {25, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.delivered.Numerator) + "/" + std::to_string(c.delivered.Denominator) + " against " +
                     std::to_string(c.container.Numerator) + "/" + std::to_string(c.container.Denominator));
        EXPECT_EQ(DeliversFields(c.delivered, c.container), c.fields);
    }
    EXPECT_EQ(HalfRate({50, 1}).Numerator, 25u);
    EXPECT_EQ(HalfRate({50, 1}).Denominator, 1u);
    EXPECT_EQ(HalfRate({60000, 1001}).Numerator, 30000u);
    EXPECT_EQ(HalfRate({60000, 1001}).Denominator, 1001u);
    EXPECT_EQ(HalfRate({25, 1}).Numerator, 25u);
    EXPECT_EQ(HalfRate({25, 1}).Denominator, 2u);
}

} // namespace
} // namespace tarnix

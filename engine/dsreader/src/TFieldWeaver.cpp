#include "TFieldWeaver.h"

#include <cmath>
#include <cstring>
#include <numeric>

namespace tarnix {

namespace {

constexpr long double kTimeUnitsPerSecond = 10000000;  // DirectShow times count 100 ns
constexpr size_t kBgrBytes = 3;
constexpr size_t kBgrxBytes = 4;
constexpr size_t kYuy2BytesPerPixel = 2;
constexpr size_t kAyuvBytes = 4;
// The kept and the interpolated lines are told apart on every line but only
// every fourth byte of it: what tells them apart is horizontal detail (a
// vertical edge is the same in both), which spans many bytes. Weaving a
// 720x576 I420 frame took 1.1 ms measuring every byte, 0.65 ms measuring
// every fourth (1920x1080: 5.6 and 3.4 ms; built natively at -O2, on a
// loaded machine).
constexpr size_t kMeasureStep = 4;

size_t Align4(size_t n)
{
    return (n + 3) & ~size_t(3);
}

} // namespace

std::vector<TRowPlane> PicturePlanes(TPixelLayout layout, int32_t width, int32_t rows)
{
    const size_t w = width < 0 ? 0 : size_t(width);
    const size_t h = rows < 0 ? 0 : size_t(rows);
    std::vector<TRowPlane> planes;
    switch (layout) {
    case TPixelLayout::Bgr24:
        planes.push_back({0, Align4(w * kBgrBytes), h, w * kBgrBytes});
        break;
    case TPixelLayout::Bgr32:
        planes.push_back({0, w * kBgrxBytes, h, w * kBgrxBytes});
        break;
    case TPixelLayout::YUY2:
        planes.push_back({0, Align4(((w + 1) & ~size_t(1)) * kYuy2BytesPerPixel), h,
                          ((w + 1) & ~size_t(1)) * kYuy2BytesPerPixel});
        break;
    case TPixelLayout::AYUV:
        planes.push_back({0, w * kAyuvBytes, h, w * kAyuvBytes});
        break;
    case TPixelLayout::I420:
    case TPixelLayout::YV12:
    case TPixelLayout::NV12: {
        // Y rows padded to 4 bytes and an even number of them; chroma rows
        // of half the width (rounded up), or of U, V pairs for NV12.
        const size_t lumaStride = Align4(w);
        const size_t lumaRows = (h + 1) & ~size_t(1);
        const size_t chromaRows = (h + 1) / 2;
        planes.push_back({0, lumaStride, h, w});
        if (layout == TPixelLayout::NV12) {
            planes.push_back({lumaStride * lumaRows, lumaStride, chromaRows, 2 * ((w + 1) / 2)});
        } else {
            const size_t chromaStride = Align4((w + 1) / 2);
            const size_t first = lumaStride * lumaRows;
            planes.push_back({first, chromaStride, chromaRows, (w + 1) / 2});
            planes.push_back({first + chromaStride * chromaRows, chromaStride, chromaRows, (w + 1) / 2});
        }
        break;
    }
    }
    return planes;
}

bool DeliversFields(position::TFrameRate delivered, position::TFrameRate container)
{
    if (delivered.Denominator == 0 || container.Denominator == 0 || delivered.Numerator == 0 ||
        container.Numerator == 0)
        return false;
    // delivered = 2 × container, compared crosswise.
    return uint64_t(delivered.Numerator) * container.Denominator ==
           2 * uint64_t(container.Numerator) * delivered.Denominator;
}

position::TFrameRate HalfRate(position::TFrameRate rate)
{
    if (rate.Denominator == 0)
        return {};
    if (rate.Numerator % 2 == 0)
        return {rate.Numerator / 2, rate.Denominator};
    return {rate.Numerator, rate.Denominator * 2};
}

TFieldWeaver::TFieldWeaver(std::vector<TRowPlane> planes, position::TFrameRate fieldRate)
    : planes_(std::move(planes)),
      fieldDuration_(fieldRate.Numerator == 0
                         ? 0
                         : kTimeUnitsPerSecond * fieldRate.Denominator / static_cast<long double>(fieldRate.Numerator))
{
    for (const TRowPlane& plane : planes_) {
        if (plane.Rows > 0)
            pictureBytes_ = std::max(pictureBytes_, plane.Offset + plane.Stride * (plane.Rows - 1) + plane.RowBytes);
    }
}

int64_t TFieldWeaver::FieldIndex(int64_t startTime) const
{
    if (fieldDuration_ <= 0)
        return 0;
    return std::llround(static_cast<long double>(startTime - origin_) / fieldDuration_);
}

bool TFieldWeaver::Fits(const TSampleData& picture) const
{
    return picture.Data && picture.ReadOffset >= 0 && picture.ReadOffset <= picture.DataSize &&
           size_t(picture.DataSize - picture.ReadOffset) >= pictureBytes_;
}

TSampleDataPtr TFieldWeaver::Add(TSampleDataPtr field, TSampleDataPtr& earlier)
{
    earlier.reset();
    if (!field)
        return field;
    if (!haveOrigin_) {
        haveOrigin_ = true;
        origin_ = field->StartTime;
    }
    const int64_t index = FieldIndex(field->StartTime);
    const bool firstField = index % 2 == 0;
    if (held_ && index == heldIndex_ + 1 && !firstField && Fits(*held_) && Fits(*field)) {
        Weave(*held_, *field);
        held_->StopTime = field->StopTime;
        return std::move(held_);
    }
    // Whatever was held lost its partner and goes on alone, first.
    earlier = std::move(held_);
    if (firstField) {
        held_ = std::move(field);
        heldIndex_ = index;
        return nullptr;
    }
    // A second field without its first: the picture of its frame, which
    // began a field earlier.
    field->StartTime -= static_cast<int64_t>(std::llround(fieldDuration_));
    return field;
}

TSampleDataPtr TFieldWeaver::Flush()
{
    return std::move(held_);
}

uint64_t TFieldWeaver::InterpolationError(const uint8_t* picture, int parity) const
{
    const TRowPlane& plane = planes_.front();
    uint64_t error = 0;
    for (size_t r = parity == 0 ? 2 : 1; r + 1 < plane.Rows; r += 2) {
        const uint8_t* above = picture + plane.Offset + plane.Stride * (r - 1);
        const uint8_t* row = above + plane.Stride;
        const uint8_t* below = row + plane.Stride;
        for (size_t x = 0; x < plane.RowBytes; x += kMeasureStep) {
            const int mean = (int(above[x]) + int(below[x]) + 1) / 2;
            error += uint64_t(std::abs(int(row[x]) - mean));
        }
    }
    return error;
}

void TFieldWeaver::Weave(TSampleData& first, const TSampleData& second)
{
    uint8_t* a = first.Data.get() + first.ReadOffset;
    const uint8_t* b = second.Data.get() + second.ReadOffset;
    // The first field kept the even rows when its odd rows, and the second
    // field's even rows, are the interpolated ones. A picture that tells
    // nothing (the same error either way: a flat picture) keeps the last
    // answer.
    const uint64_t firstEven = InterpolationError(a, 1) + InterpolationError(b, 0);
    const uint64_t firstOdd = InterpolationError(a, 0) + InterpolationError(b, 1);
    if (firstEven != firstOdd)
        firstKeepsEven_ = firstEven < firstOdd;
    const size_t secondParity = firstKeepsEven_ ? 1 : 0;
    for (const TRowPlane& plane : planes_) {
        for (size_t r = secondParity; r < plane.Rows; r += 2)
            std::memcpy(a + plane.Offset + plane.Stride * r, b + plane.Offset + plane.Stride * r, plane.RowBytes);
    }
}

} // namespace tarnix

#include "TFloatToPcm.h"

#include <cmath>
#include <cstring>

namespace tarnix {

namespace {

constexpr uint32_t kFloatBytes = 4;
constexpr uint32_t kDoubleBytes = 8;
constexpr double kFullScale = 32768;  // 1.0 is one past the largest 16-bit sample
constexpr double kLowest = -32768;
constexpr double kHighest = 32767;

// x rounded to the nearest whole number, an exact half to the even one, in
// whatever rounding mode the unit is left in by outside code (decoders run
// on the thread that converts).
double RoundHalfEven(double x) noexcept
{
    const double below = std::floor(x);
    const double fraction = x - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2) == 0 ? below : below + 1;
}

} // namespace

TFloatToPcm::TFloatToPcm(uint32_t bytesPerSample, uint32_t channels) noexcept
    : bytesPerSample_(bytesPerSample), channels_(channels)
{
}

bool TFloatToPcm::Valid() const noexcept
{
    return (bytesPerSample_ == kFloatBytes || bytesPerSample_ == kDoubleBytes) && channels_ > 0;
}

size_t TFloatToPcm::TargetBytes(size_t sourceBytes) const noexcept
{
    if (!Valid())
        return 0;
    return sourceBytes / SourceBlockAlign() * TargetBlockAlign();
}

int16_t TFloatToPcm::ToInt16(double sample) noexcept
{
    if (std::isnan(sample))
        return 0;
    // Scaling by a power of two is exact, so the rounding sees the sample
    // as the decoder gave it.
    const double scaled = sample * kFullScale;
    if (scaled <= kLowest)
        return INT16_MIN;
    if (scaled >= kHighest)
        return INT16_MAX;
    return static_cast<int16_t>(RoundHalfEven(scaled));
}

size_t TFloatToPcm::Convert(const uint8_t* source, size_t sourceBytes, uint8_t* target) const noexcept
{
    const size_t samples = TargetBytes(sourceBytes) / kTargetBytesPerSample;
    for (size_t i = 0; i < samples; ++i) {
        double sample;
        if (bytesPerSample_ == kFloatBytes) {
            float value;
            std::memcpy(&value, source + i * kFloatBytes, kFloatBytes);
            sample = value;
        } else {
            std::memcpy(&sample, source + i * kDoubleBytes, kDoubleBytes);
        }
        const uint16_t bits = static_cast<uint16_t>(ToInt16(sample));
        target[2 * i] = static_cast<uint8_t>(bits & 0xFF);
        target[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
    }
    return samples * kTargetBytesPerSample;
}

} // namespace tarnix

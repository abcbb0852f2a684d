#include "SamplePosition.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tarnix::position {

namespace {

constexpr long double kNearestBias = 0.49999L;        // an exact half goes down
constexpr long double kHalfUnit = 0.5L;
constexpr long double kAudioRunGapSeconds = 0.1L;     // closer packets join one run
constexpr long double kLengthBias = 0.25L;
constexpr long double kOriginBias = 0.1L;             // against a product just below a whole unit
constexpr long double kUnitSlack = 1e-6L;             // rounding error of a start that is a whole time unit
constexpr long double kQuarterUnit = 0.25L;

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr uint32_t kNtscDenominator = 1001;
constexpr uint32_t kNtscStep = 1000;        // NTSC rates are n × 1000 / 1001
constexpr uint32_t kMaxSmallDenominator = 12;
constexpr long double kRoundingSlack = 1;   // the duration lies within one unit of the exact one

// Whether numerator / denominator frames per second last `frameDuration`
// once rounded to 100-ns units.
bool RoundsTo(uint64_t numerator, uint32_t denominator, int64_t frameDuration)
{
    if (numerator == 0 || numerator > UINT32_MAX)
        return false;
    const long double exact = static_cast<long double>(kUnitsPerSecond) * denominator / numerator;
    return std::fabs(exact - static_cast<long double>(frameDuration)) < kRoundingSlack &&
           std::llround(exact) == frameDuration;
}

uint64_t NearestNumerator(uint32_t denominator, int64_t frameDuration)
{
    return static_cast<uint64_t>(std::llround(static_cast<long double>(kUnitsPerSecond) * denominator /
                                              static_cast<long double>(frameDuration)));
}

} // namespace

TFrameRate ExactFrameRate(int64_t frameDuration)
{
    if (frameDuration <= 0)
        return {};
    if (const uint64_t n = NearestNumerator(1, frameDuration); RoundsTo(n, 1, frameDuration))
        return {uint32_t(n), 1};
    const uint64_t ntsc = NearestNumerator(kNtscDenominator, frameDuration);
    const uint64_t ntscNumerator = (ntsc + kNtscStep / 2) / kNtscStep * kNtscStep;
    if (RoundsTo(ntscNumerator, kNtscDenominator, frameDuration))
        return {uint32_t(ntscNumerator), kNtscDenominator};
    for (uint32_t d = 2; d <= kMaxSmallDenominator; ++d) {
        if (const uint64_t n = NearestNumerator(d, frameDuration); RoundsTo(n, d, frameDuration))
            return {uint32_t(n), d};
    }
    return {};
}

int64_t FromStreamTime(int64_t streamTime, long double rate)
{
    return static_cast<int64_t>(static_cast<long double>(streamTime) / (kTimeUnitsPerSecond / rate) + kNearestBias);
}

bool MediaStartAgrees(int64_t mediaStart, int64_t streamTime, long double rate)
{
    const long double exact = static_cast<long double>(streamTime) / (kTimeUnitsPerSecond / rate);
    return std::fabs(static_cast<long double>(mediaStart) - exact) < kHalfUnit;
}

bool ContinuesAudioRun(int64_t nextPosition, int64_t position, long double rate)
{
    return std::fabs(static_cast<long double>(position) / rate - static_cast<long double>(nextPosition) / rate) <
           kAudioRunGapSeconds;
}

int64_t SeekOffset(long double seekSeconds)
{
    return static_cast<int64_t>(seekSeconds * kTimeUnitsPerSecond);
}

TFrameRate Reduced(uint64_t numerator, uint64_t denominator)
{
    if (numerator == 0 || denominator == 0)
        return {};
    const uint64_t common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    if (numerator > UINT32_MAX || denominator > UINT32_MAX)
        return {};
    return {uint32_t(numerator), uint32_t(denominator)};
}

double SeekSeconds(int64_t position, long double rate)
{
    const long double units = std::ceil(static_cast<long double>(position) * kTimeUnitsPerSecond / rate - kUnitSlack);
    return static_cast<double>((units + kQuarterUnit) / kTimeUnitsPerSecond);
}

int64_t StreamLength(long double rate, double durationSeconds)
{
    return std::max<int64_t>(1, static_cast<int64_t>(rate * static_cast<long double>(durationSeconds) + kLengthBias));
}

TStreamOrigin CommonOrigin(int64_t videoFirst, long double videoRate, int64_t audioFirst, long double audioRate)
{
    const long double g = std::min(static_cast<long double>(videoFirst) / videoRate,
                                   static_cast<long double>(audioFirst) / audioRate);
    const long double h = std::min(videoRate, audioRate);
    // The earlier start numbered as the time-stamp rule numbers samples (to
    // the nearest unit, an exact half down), not cut down to a unit: a
    // picture's Position is its time so rounded, and cut down, a sound that
    // starts a fraction of a frame before the first picture put the origin a
    // frame before it, and that picture showed twice (measured: 29.97 fps
    // MPEG-2 with AC-3 in a program stream, the picture at 0.5334 s and the
    // sound at 0.5280 s, gave 91 frames where ffmpeg decodes 90).
    const long double m = static_cast<long double>(static_cast<int64_t>(g * h + kNearestBias));
    return {static_cast<int64_t>(m / h * videoRate + kOriginBias), static_cast<int64_t>(m / h * audioRate + kOriginBias)};
}

TStreamOrigin CommonOrigin(int64_t videoFirst, int64_t videoFirstTime, long double videoRate, int64_t audioFirst,
                           long double audioRate)
{
    const int64_t pictureSample = std::llround(static_cast<long double>(videoFirstTime) / kTimeUnitsPerSecond * audioRate);
    if (videoFirstTime >= 0 && pictureSample <= audioFirst)
        return {videoFirst, pictureSample};
    return CommonOrigin(videoFirst, videoRate, audioFirst, audioRate);
}

} // namespace tarnix::position

#include "SamplePosition.h"

#include <algorithm>
#include <cmath>

namespace tarnix::position {

namespace {

constexpr long double kNearestBias = 0.49999L;        // an exact half goes down
constexpr long double kHalfUnit = 0.5L;
constexpr long double kAudioRunGapSeconds = 0.1L;     // closer packets join one run
constexpr long double kLengthBias = 0.25L;
constexpr long double kOriginBias = 0.1L;             // against a product just below a whole unit
constexpr long double kUnitSlack = 1e-6L;             // rounding error of a start that is a whole time unit
constexpr long double kQuarterUnit = 0.25L;

} // namespace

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
    const long double m = static_cast<long double>(static_cast<int64_t>(g * h));
    return {static_cast<int64_t>(m / h * videoRate + kOriginBias), static_cast<int64_t>(m / h * audioRate + kOriginBias)};
}

} // namespace tarnix::position

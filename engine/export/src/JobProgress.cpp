#include "JobProgress.h"

#include <algorithm>

namespace tarnix {

namespace {

double Clamp(double fraction)
{
    // NaN (a count of 0 divided by itself) counts as nothing done.
    if (!(fraction >= 0.0))
        return 0.0;
    return std::min(fraction, 1.0);
}

} // namespace

TJobProgress::TJobProgress(uint64_t videoBytes, uint64_t audioBytes)
{
    const double total = double(videoBytes) + double(audioBytes);
    videoShare_ = total > 0.0 ? double(videoBytes) / total : 1.0;
}

double TJobProgress::Video(double fraction) const { return videoShare_ * Clamp(fraction); }

double TJobProgress::Audio(double fraction) const
{
    return videoShare_ + (1.0 - videoShare_) * Clamp(fraction);
}

} // namespace tarnix

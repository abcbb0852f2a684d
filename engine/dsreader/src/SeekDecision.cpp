/*
 * Decides from sample positions and flags whether a read seeks or walks on, and how a seek that
 * landed late is tried again. The picture and sound tests differ only in what counts as behind and
 * share the rest through NeedsSeek. No state is kept here: the last aim, the lead and the last
 * landing come in as arguments.
 */
#include "SeekDecision.h"

#include <algorithm>

namespace tarnix::position {

namespace {

// The part both kinds share: a read behind the current sample, which the
// current sample does not stand for; or a read too far ahead of the next.
bool NeedsSeek(const TSampleData* current, const TSampleData* next, int64_t wanted, bool behind, int64_t lastSeek,
               int64_t tolerance)
{
    if (!current)
        return true;
    // After a seek aimed at 90 that landed on 100, a read of 95 stays on that sample, while a read
    // of 80 seeks again.
    if (behind && !current->AtFirstPosition && (!current->FirstAfterStart || lastSeek > wanted))
        return true;
    return next && next->Position + tolerance < wanted;
}

} // namespace

bool PictureNeedsSeek(const TSampleData* current, const TSampleData* next, int64_t frame, int64_t lastSeekTarget,
                      int64_t tolerance)
{
    const bool behind =
        current && (frame < current->Position || (frame == current->Position && current->FirstAfterStart));
    return NeedsSeek(current, next, frame, behind, lastSeekTarget, tolerance);
}

bool SoundNeedsSeek(const TSampleData* current, const TSampleData* next, int64_t start, int64_t lastSeekBase,
                    int64_t tolerance)
{
    const bool behind = current && start < current->Position;
    return NeedsSeek(current, next, start, behind, lastSeekBase, tolerance);
}

bool PictureStepsPast(const TSampleData& current, const TSampleData& next, int64_t frame)
{
    return (!current.FirstAfterStart && current.Position > frame) || frame >= next.Position;
}

bool SeekLandedWell(const TSampleData* first, int64_t wanted, int64_t margin)
{
    return first && (first->AtFirstPosition || first->Position + margin <= wanted);
}

int64_t GrownLead(int64_t lead, const TSampleData* first, int64_t aim, int64_t endStep, int64_t limit,
                  int64_t previousLanding)
{
    // A lead of 10 with aim 90 and a landing at 105 grows to max(11, 16) = 16, or to 20 if the
    // landing before was 105 too.
    int64_t grown = first ? std::max(lead + 1, first->Position - aim + 1) : std::max(2 * lead, lead + endStep);
    if (first && first->Position == previousLanding)
        grown = std::max(grown, 2 * lead);
    return std::min(grown, limit);
}

} // namespace tarnix::position

// The reader's seek decisions, free of windows.h: whether a read must seek
// or can walk the grabber's queue, which queued sample a picture read stops
// on, whether a seek landed early enough, and how the lead grows when the
// platform lands seeks late. They look only at the samples' positions and
// flags (TSampleData) and at the numbers the reader keeps per stream.
#pragma once

#include "TSampleData.h"

#include <cstdint>

namespace tarnix::position {

// A picture read of stream frame `frame`, standing on `current` (null:
// none) with `next` queued after it (null: nothing). It seeks when there is
// no current sample; when the frame lies behind the current picture (the
// first picture after a seek does not stand for its own frame either, since
// a seek always aims before the wanted frame), unless the current one is
// the stream's first, or is the first after a seek that aimed no later than
// the frame (`lastSeekTarget`); and when the frame lies more than
// `tolerance` frames past the next one (reading ahead would cost more).
bool PictureNeedsSeek(const TSampleData* current, const TSampleData* next, int64_t frame, int64_t lastSeekTarget,
                      int64_t tolerance);

// The same for a sound read from stream sample `start`; the first sample
// after a seek stands for the samples before it when the seek's base
// (`lastSeekBase`) lies no later than `start`.
bool SoundNeedsSeek(const TSampleData* current, const TSampleData* next, int64_t start, int64_t lastSeekBase,
                    int64_t tolerance);

// Whether a picture read of `frame` steps past `current` to `next`: the
// picture is the last sample whose Position is at most the frame; the first
// sample after a seek stands for every frame before it.
bool PictureStepsPast(const TSampleData& current, const TSampleData& next, int64_t frame);

// Whether a seek that aimed at `aim` for `wanted` landed well: its first
// sample (`first`, null when the seek brought only the end) is the stream's
// first, or lies at least `margin` units before the wanted one.
bool SeekLandedWell(const TSampleData* first, int64_t wanted, int64_t margin);

// The lead for the next attempt after a seek that landed too late: far
// enough that the same landing would fall before the wanted position; when
// the seek brought only the end, twice the lead and at least `endStep`
// more; when it landed on the sample where the attempt before landed
// (`previousLanding`, -1 for none), the landing did not follow the aim (one
// key frame that several aims reach), and the lead at least doubles. Never
// above `limit`.
int64_t GrownLead(int64_t lead, const TSampleData* first, int64_t aim, int64_t endStep, int64_t limit,
                  int64_t previousLanding);

} // namespace tarnix::position

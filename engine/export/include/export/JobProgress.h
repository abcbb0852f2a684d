// One progress from 0 to 1 for a whole export: the video is written first,
// then the sound, and each takes the share of the job that its bytes take
// of all the bytes the job writes (pictures or reference frames, and PCM
// samples). A job of 100 MB of pictures and 1 MB of sound is thus 99 %
// done when its sound starts, not 50 %.
//
// Free of windows.h; the export reports through it, tests check the
// weighing directly.
#pragma once

#include <cstdint>

namespace tarnix {

class TJobProgress {
public:
    // The bytes the job writes as video and as sound (0 for a part that is
    // not exported). A job that writes nothing counts as all video.
    TJobProgress(uint64_t videoBytes, uint64_t audioBytes);

    // The job's progress when `fraction` (0 to 1) of its video, or of its
    // sound, is written. Values outside 0 to 1 count as the nearest end, so
    // the result always lies within 0 to 1, and the sound never shows less
    // than the end of the video.
    double Video(double fraction) const;
    double Audio(double fraction) const;
    // The video's share of the job (0 to 1).
    double VideoShare() const { return videoShare_; }

private:
    double videoShare_;
};

} // namespace tarnix

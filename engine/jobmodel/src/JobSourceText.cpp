#include "JobSourceText.h"

namespace tarnix {

std::wstring JobSourceText(const TConvertJobItem& job)
{
    const size_t tracks = job.SoundTracks.size();
    if (tracks <= 1 && job.SoundTrack == 0)
        return job.Source;  // the one sound there is, or none
    const std::wstring number = std::to_wstring(job.SoundTrack + 1);
    // A track the source did not show when the job was added (the command
    // line's /track): its number alone; the run says what the file has.
    if (job.SoundTrack < 0 || size_t(job.SoundTrack) >= tracks)
        return job.Source + L" (sound " + number + L")";
    return job.Source + L" (sound " + number + L" of " + std::to_wstring(tracks) + L")";
}

} // namespace tarnix

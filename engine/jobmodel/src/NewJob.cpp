#include "NewJob.h"

#include "JobOutputName.h"

namespace tarnix {

TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary, const TRX_VideoFormat& video,
                       const TRX_AudioFormat& audio, const std::vector<std::wstring>& soundTracks)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = JobOutputName(source);
    job.Summary = summary;
    job.Video = video;
    job.Audio = audio;
    job.SoundTracks = soundTracks;
    job.ExportVideo = (job.Summary.StreamKinds & RX_KIND_VIDEO) != 0;
    job.ExportAudio = (job.Summary.StreamKinds & RX_KIND_AUDIO) != 0;
    job.Reference = job.ExportVideo;  // reference mode whenever there is video
    return job;
}

} // namespace tarnix

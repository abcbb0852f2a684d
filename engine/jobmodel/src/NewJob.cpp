#include "NewJob.h"

#include "JobOutputName.h"

namespace tarnix {

TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = JobOutputName(source);
    job.Summary = summary;
    job.ExportVideo = (job.Summary.StreamKinds & RX_KIND_VIDEO) != 0;
    job.ExportAudio = (job.Summary.StreamKinds & RX_KIND_AUDIO) != 0;
    job.Reference = job.ExportVideo;  // reference mode whenever there is video
    return job;
}

} // namespace tarnix

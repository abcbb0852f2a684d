#include "NewJob.h"

#include "jobs/model/JobOutputName.h"

namespace tarnix {

TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = JobOutputName(source);
    job.Summary = summary;
    job.ExportVideo = (summary.StreamKinds & RX_KIND_VIDEO) != 0;
    job.ExportAudio = (summary.StreamKinds & RX_KIND_AUDIO) != 0;
    job.Reference = job.ExportVideo;  // reference mode whenever there is video
    return job;
}

} // namespace tarnix

// The job a source file gives when it is added, before anything is changed:
// the output beside the source (JobOutputName), the streams the source has,
// and the video as the reference stream whenever there is video.
#pragma once

#include "export/TConvertJobItem.h"

#include <string>

namespace tarnix {

// `summary` is the opened source's; its StreamKinds decide the streams.
TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary);

} // namespace tarnix

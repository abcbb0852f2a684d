// The job that a new source gets, however it comes (the open dialog, a
// drop, the command line): the proposed output beside the source, the
// streams the source has, and the reference stream whenever there is video.
#pragma once

#include "jobs/export/TConvertJobItem.h"
#include "Tarnix.h"

#include <string>

namespace tarnix {

TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary);

} // namespace tarnix

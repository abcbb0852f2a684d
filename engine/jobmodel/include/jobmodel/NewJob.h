// The job a source file gives when it is added, before anything is changed:
// the output beside the source (JobOutputName), the streams the source has,
// and the video as the reference stream whenever there is video.
#pragma once

#include "export/TConvertJobItem.h"

#include <string>
#include <vector>

namespace tarnix {

// `summary` is the opened source's; its StreamKinds decide the streams.
// `video` and `audio` are its stream formats (Size 0 for a stream it
// lacks), kept in the job for its size estimate. `soundTracks` are the
// descriptions of the source's sound tracks (TRXFile::SoundTracks); the
// job converts the first.
TConvertJobItem NewJob(const std::wstring& source, const TRX_SourceSummary& summary,
                       const TRX_VideoFormat& video = {}, const TRX_AudioFormat& audio = {},
                       const std::vector<std::wstring>& soundTracks = {});

} // namespace tarnix

// The sound tracks of a file as its splitter shows them: the splitter's
// output pins that offer MEDIATYPE_Audio, in the order the filter lists
// them (the order of the file's sound streams: ffprobe's a:0, a:1 ... for
// the Matroska and MP4 files tried). Each is described by SoundTrackText.
#pragma once

#include "SoundTrackText.h"

#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

namespace tarnix {

// Empty when the filter's pins cannot be listed.
std::vector<std::wstring> DescribeSoundTracks(IBaseFilter* splitter);
// What DescribeSoundTracks names, before it is put in words.
std::vector<TSoundTrackFacts> SoundTrackFactsOf(IBaseFilter* splitter);

} // namespace tarnix

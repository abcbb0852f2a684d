// Tells whether a movie file's video is JPEG-coded (Motion JPEG and its
// relatives), from the container's own codec fields: the platform's
// splitter decodes inside itself and reports only the decoded picture, while
// the colour range of the picture depends on the coding (JPEG pictures are
// full range, other video is limited range unless tagged).
//
// Knows AVI (the stream format's compression code), MP4/QuickTime (the video
// track's sample entry) and Matroska/WebM (the codec ID). Free of windows.h.
#pragma once

#include "ContainerBytes.h"

namespace tarnix {

// True when the first video stream of the file is JPEG-coded; false for
// other video, for containers it does not know and for broken files.
bool IsJpegCodedVideo(const TFileReader& read);

} // namespace tarnix

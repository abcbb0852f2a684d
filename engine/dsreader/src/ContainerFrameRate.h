// The frame rate that a movie's container gives its first video stream, as
// ffprobe reports it, read from the file's own header: the AVI stream
// header's rate and scale, the MPEG-1/2 sequence header's frame_rate_code,
// the first video track of an MP4/QuickTime movie (its media timescale over
// its first sample's duration), the first video track's DefaultDuration in
// Matroska/WebM, the VUI timing of H.264 in an MPEG program stream. The reader compares it with the rate the
// platform delivers (see TFieldWeaver). Free of windows.h.
#pragma once

#include "ContainerBytes.h"
#include "SamplePosition.h"

namespace tarnix {

// Denominator 0 when the container is none of these or names no rate.
position::TFrameRate ReadContainerFrameRate(const TFileReader& read);

} // namespace tarnix

// The geometry of a movie's first video track as its container says it,
// read from the file's own bytes beside the platform's splitter, which hands
// on neither (measured on Wine 8.0 with GStreamer 1.22: a rotated MP4 comes
// out as coded, and the decoded media type carries no pixel aspect):
//
// - the coded size of the pictures, to tell whether the platform already
//   turned them;
// - how they are to be turned for showing: an MP4/QuickTime track's display
//   matrix ('tkhd'), a Matroska track's projection pose (PictureOrientation);
// - the pixel aspect, as ffprobe reports a stream's sample_aspect_ratio:
//   the container's own where it has one (MP4/QuickTime 'pasp', Matroska
//   DisplayWidth/DisplayHeight in pixels), else the coding's (an H.264
//   sequence parameter set's VUI in 'avcC' or Matroska's CodecPrivate, an
//   MPEG-1/2 sequence header in a program or elementary stream).
//
// Free of windows.h.
#pragma once

#include "CodecAspect.h"
#include "ContainerBytes.h"
#include "PictureOrientation.h"

#include "pluginhost/SourceProperties.h"

namespace tarnix {

struct TContainerGeometry {
    int32_t CodedWidth = 0;   // 0: unknown
    int32_t CodedHeight = 0;
    TPictureOrientation Orientation;
    TPixelAspect PixelAspect;  // of the coded pictures; unknown when nothing says
    // The coding's chroma format and bit depth, from an H.264 'avcC' or an
    // HEVC 'hvcC' (MP4/QuickTime, Matroska's CodecPrivate); unknown for
    // other codings.
    TCodecSampling Sampling;
};

TContainerGeometry ReadContainerGeometry(const TFileReader& read);

} // namespace tarnix

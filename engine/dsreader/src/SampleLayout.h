// The decoded-picture layout behind each video media kind: the layout the
// picture converter reads and the field weaver weaves in.
#pragma once

#include "SampleKind.h"
#include "TPictureConverter.h"

namespace tarnix {

// Bgr24 for skRGB24 (and for skAudio, which has no picture).
TPixelLayout PixelLayoutOf(TSampleKind kind) noexcept;

} // namespace tarnix

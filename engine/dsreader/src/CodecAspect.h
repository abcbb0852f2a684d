// The pixel aspect that a video coding carries in its own headers, read as
// ffmpeg reads it: the MPEG-1 and MPEG-2 sequence header (with MPEG-2's
// sequence display extension) and the VUI of an H.264 sequence parameter
// set. The container probe (ContainerGeometry) uses them where the
// container itself says nothing.
//
// Free of windows.h.
#pragma once

#include "SamplePosition.h"
#include "pluginhost/SourceProperties.h"

#include <cstddef>
#include <cstdint>

namespace tarnix {

// num : den as the nearest fraction whose terms are at most `limit`
// (continued fractions; an exact fraction within the limit stays exact).
// 0 : 0 for a zero term.
TPixelAspect NearestAspect(uint64_t num, uint64_t den, uint32_t limit);

// The first MPEG-1/2 video sequence header in `data` (with the extensions
// after it): the pixel aspect its aspect ratio code gives for the coded
// size. Unknown without a sequence header or for a reserved code.
TPixelAspect MpegVideoAspect(const uint8_t* data, size_t size);

// An H.264 sequence parameter set NAL unit (its header byte first, with
// emulation prevention bytes): the pixel aspect of its VUI; unknown when it
// has none or cannot be read.
TPixelAspect H264SpsAspect(const uint8_t* nal, size_t size);

// The frame rate of an H.264 sequence parameter set's VUI timing (the time
// scale over two units in a tick, as ffprobe gives it), and of the first
// sequence parameter set with one in an Annex B byte stream (a program
// stream's video bytes do, the pack and PES headers between them); none
// without timing.
position::TFrameRate H264SpsFrameRate(const uint8_t* nal, size_t size);
position::TFrameRate H264StreamFrameRate(const uint8_t* data, size_t size);
// An MP4 'avcC' box's body (AVCDecoderConfigurationRecord): its first
// sequence parameter set's aspect.
TPixelAspect AvcConfigAspect(const uint8_t* record, size_t size);

// How a coding samples its pictures: the chroma format (chroma_format_idc:
// 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4; -1 unknown) and the luma bit
// depth (0 unknown).
struct TCodecSampling {
    int ChromaFormat = -1;
    int BitDepth = 0;
};

// The sampling of an H.264 sequence parameter set (as H264SpsAspect takes
// it), of an 'avcC' record's first one, and of an HEVC 'hvcC' record
// (HEVCDecoderConfigurationRecord); unknown where it cannot be read.
TCodecSampling H264SpsSampling(const uint8_t* nal, size_t size);
TCodecSampling AvcConfigSampling(const uint8_t* record, size_t size);
TCodecSampling HevcConfigSampling(const uint8_t* record, size_t size);

} // namespace tarnix

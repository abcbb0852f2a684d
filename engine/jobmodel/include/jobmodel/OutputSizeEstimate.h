// How many bytes a job's output will take, estimated before the run from
// the source's formats kept in the job and the job's settings, laid out as
// the converter's AVI writer lays a file out: the headers, every sample in
// its chunk (pictures or reference records, then the sound in chunks of at
// most 64 KiB), the idx1 index of the first RIFF and, past 1 GiB, the
// OpenDML RIFFs with their standard indexes. The estimate is at least what
// the writer writes for a source that delivers everything it announces; a
// source that ends early gives a smaller file.
#pragma once

#include "export/TConvertJobItem.h"

#include <cstdint>
#include <string>

namespace tarnix {

// What one export writes, in counts the layout is made of.
struct TOutputPlan {
    int Streams = 0;                 // 0, 1 or 2
    uint32_t VideoFormatBytes = 0;   // the strf of the video stream (40), 0 without video
    uint32_t AudioFormatBytes = 0;   // the strf of the audio stream (18), 0 without audio
    uint64_t VideoSamples = 0;       // frames
    uint64_t VideoSampleBytes = 0;   // bytes of each frame (a picture, a reference record)
    uint64_t AudioSamples = 0;       // sample frames
    uint32_t AudioChunkSamples = 0;  // sample frames of a full chunk
    uint32_t AudioBlockAlign = 0;    // bytes of one sample frame
};

// The plan of `job` as the export would carry it out: nothing for a
// stream the job does not export or the source lacks. The reference
// record's path is counted in its UTF-8 length (a path of the ANSI code
// page takes at most as many bytes there).
TOutputPlan PlanOutput(const TConvertJobItem& job);

// The bytes of a file written by the plan.
uint64_t EstimateOutputBytes(const TOutputPlan& plan);
inline uint64_t EstimateOutputBytes(const TConvertJobItem& job) { return EstimateOutputBytes(PlanOutput(job)); }

// A size for people, in decimal units with one decimal: "200.0 MB",
// "336.0 GB"; below 1 KB in bytes ("512 bytes").
std::wstring FormatSize(uint64_t bytes);

// The status of a job that is not started because its output does not fit:
// "Not enough space: needs 336.0 GB, 200.0 MB free".
std::wstring NotEnoughSpaceText(uint64_t needs, uint64_t free);

} // namespace tarnix

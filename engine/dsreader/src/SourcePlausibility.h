// Whether what the platform reports of a movie's video can be true, judged
// against the movie file's own header and its size. A damaged file can make
// the platform report a rate, a length or a picture size that the file
// cannot hold (measured: a Matroska file whose TimecodeScale is 0 gave 1
// frame of 25; an MPEG-1 file whose frame_rate_code is 0 gave 30 frames of
// 25; a 51 KB MPEG-1 file whose header claims 4095x4095 became a 1.26 GB
// export). Such a source is refused at its open with the reason, instead
// of converting into the wrong frames. Free of windows.h.
#pragma once

#include "ContainerBytes.h"

#include <cstdint>
#include <string>

namespace tarnix {

// What the container's own header says of the video, where the reader
// reads it.
struct TContainerVideo {
    // Matroska/WebM: the segment's TimecodeScale element is there and 0
    // (a scale of 0 ns per tick: every time stamp is 0).
    bool TimecodeScaleZero = false;
    // Matroska/WebM: the first video track's DefaultDuration (ns); 0 when
    // it has none.
    uint64_t MatroskaFrameDuration = 0;
    // MPEG-1/2 video (a program stream or an elementary stream): the first
    // sequence header's fields; Mpeg false when there is none.
    bool Mpeg = false;
    int MpegWidth = 0;
    int MpegHeight = 0;
    int MpegFrameRateCode = 0;  // 1 to 8 name a rate; 0 and 9 to 15 are forbidden
};

TContainerVideo ReadContainerVideo(const TFileReader& read);

// The largest picture side the reader delivers: the largest of the
// platform's decoders (H.264 and HEVC levels 6.x: 8192); an RGB picture of
// 8192x8192 is 192 MiB, and the export holds three of them.
inline constexpr int64_t kMaxPictureSide = 8192;

// Empty when the container's header can describe a movie of `fileBytes`
// bytes; else why not (a sentence for the job's status). Asked before the
// platform reads the file.
std::wstring ImplausibleHeader(const TContainerVideo& header, uint64_t fileBytes);

// The same for the picture size the platform reports (height negative for
// a top-down picture).
std::wstring ImplausiblePicture(int64_t width, int64_t height);

// The same for the lengths the platform reports: `frames` pictures, and
// `samples` sample frames at `samplesPerSecond`, from a file of `fileBytes`.
// Every picture takes at least a byte of the file (a repeated picture's
// packet: its header alone is more), every second of sound at least
// kMinSoundBitsPerSecond bits (below the lowest rate of any sound codec the
// platform decodes: MP2/MP3 8 kbit/s, AAC and Opus about 6); a damaged MPEG
// file became 524 million samples, 3.3 hours of sound, from 84 KB.
inline constexpr uint64_t kMinSoundBitsPerSecond = 500;
std::wstring ImplausibleLength(int64_t frames, int64_t samples, uint32_t samplesPerSecond, uint64_t fileBytes);

} // namespace tarnix

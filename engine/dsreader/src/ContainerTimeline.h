// Where a movie's time zero lies in each of its streams, as the container
// says it and as ffmpeg applies it, for containers whose timing the
// platform's splitter hands on untrimmed:
//
// - MP4/QuickTime edit lists: a track's first edit names the media time
//   that is shown at the movie's time zero (H.264 with B-frames: the
//   composition delay of two frames; AAC: the decoder's 1024 priming
//   samples) and how long the track is shown; leading empty edits delay the
//   track. The platform delivers the media times unchanged (measured on
//   Wine 8.0: the first picture at 2 frames, the first sound at 1024). The
//   media ends where its sample table ends, each sound packet counted whole
//   (ffmpeg keeps an AAC track's last packet whole; the platform cuts it
//   off, and the reader serves silence in its place).
// - MP3 files with a Xing/Info header and a LAME tag: the encoder's delay
//   plus the decoder's 529 samples are priming, and the padding at the end
//   minus those 529 is not sound; the platform delivers all of it (1105
//   samples more at the start of 44.1 kHz sound that LAME coded). Measured
//   with the splitter the reader builds its graphs on (Wine's "GStreamer
//   splitter filter"); the graph that RenderFile builds decoded the Info
//   frame too, as 1152 more samples of silence.
// - Matroska/WebM with Vorbis: the decoder's first packet only primes it;
//   the platform stamps the first sound with the second packet's time
//   (3 ms: 132 samples at 44.1 kHz, 144 at 48 kHz), ffmpeg puts it at 0.
//   The sound's time zero is its first delivered sample; the pictures'
//   time stamps start at 0.
//
// Free of windows.h.
#pragma once

#include "ContainerBytes.h"

namespace tarnix {

struct TStreamTimeline {
    bool Known = false;           // the container says where the stream starts
    long double Start = 0;        // seconds of the stream's own time shown at the movie's time zero
    long double Delay = 0;        // seconds of the movie before the stream begins
    long double End = -1;         // seconds of the stream's own time where it ends; negative: unknown
    bool FromFirstSample = false;  // Start is wherever the stream's first sample lies
};

struct TContainerTimeline {
    TStreamTimeline Video;  // the first video track
    TStreamTimeline Audio;  // the first audio track
};

TContainerTimeline ReadContainerTimeline(const TFileReader& read);

} // namespace tarnix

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
// - ADTS AAC: the file has no length, and the platform's duration is a
//   guess from the bit rate (2.045 s for 2.043 s of sound, measured); the
//   sound ends where its last frame does, every frame 1024 samples
//   (ffmpeg decodes them all, the priming frame included, and so does the
//   platform).
// - WMA (versions 1 and 2) in ASF: ffmpeg's decoder gives nothing for the
//   first two frames, and its first sound lies at the third frame's time
//   (92.9 ms at 44.1 kHz); the platform's decoder gives two frames of
//   approximate copies there, stamped from 0 (measured on files that
//   ffmpeg made, at 22.05, 32, 44.1 and 48 kHz). They are priming, not
//   sound.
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
    // Seconds at the start of the stream's own time that are priming, not
    // sound, whether or not the rest is Known: the stream's sound begins
    // after them, and what the platform delivers before is not served.
    long double Priming = 0;
};

struct TContainerTimeline {
    TStreamTimeline Video;  // the first video track
    TStreamTimeline Audio;  // the sound track asked for (MP4/QuickTime), else the first
};

// `soundTrack` counts the file's sound tracks from 0.
TContainerTimeline ReadContainerTimeline(const TFileReader& read, int soundTrack = 0);

} // namespace tarnix

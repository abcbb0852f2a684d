// The test-pattern source: a small text file (*.tpat) that describes a movie,
// and the pictures and samples that the test-pattern plug-in serves for it.
// Every pixel and every sample is a function of its position, so any frame or
// sample found in an output can be identified and checked.
//
// File format, one statement per line; '#' starts a comment:
//     video WIDTH HEIGHT FRAMES RATE SCALE
//     audio RATE SCALE CHANNELS BITS SAMPLES
//     audiolimit N   deliver at most N sample frames per read (0: none)
//     videofail N    reads of frame N and later fail
//     videofault N   reads of frame N and later end in an access violation
//     videodelay MS  each picture read takes MS milliseconds longer
// At least one of video and audio; each statement at most once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testpattern {

struct Pattern {
    bool HasVideo = false;
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t Frames = 0;
    uint32_t FrameRate = 0;
    uint32_t FrameScale = 0;

    bool HasAudio = false;
    uint32_t SampleRate = 0;
    uint32_t SampleScale = 0;
    uint32_t Channels = 0;
    uint32_t Bits = 0;
    int64_t Samples = 0;

    int64_t AudioLimit = -1;  // -1: no limit
    int64_t VideoFail = -1;   // -1: every read succeeds
    int64_t VideoFault = -1;  // -1: no read faults
    uint32_t VideoDelayMs = 0;
};

// A pattern with video alone: `frames` pictures of width x height at
// rate / scale frames a second.
inline Pattern VideoPattern(int32_t width, int32_t height, int64_t frames, uint32_t rate, uint32_t scale = 1)
{
    Pattern pattern;
    pattern.HasVideo = true;
    pattern.Width = width;
    pattern.Height = height;
    pattern.Frames = frames;
    pattern.FrameRate = rate;
    pattern.FrameScale = scale;
    return pattern;
}

// Gives `pattern` sound: `samples` sample frames of `channels` x `bits` at
// rate / scale a second.
inline void AddAudio(Pattern& pattern, uint32_t rate, uint32_t channels, uint32_t bits, int64_t samples,
                     uint32_t scale = 1)
{
    pattern.HasAudio = true;
    pattern.SampleRate = rate;
    pattern.SampleScale = scale;
    pattern.Channels = channels;
    pattern.Bits = bits;
    pattern.Samples = samples;
}

// Fills pattern from a .tpat text; false with a reason in error when the text
// is malformed.
bool Parse(std::string_view text, Pattern& pattern, std::string& error);

// The .tpat text for pattern.
std::string Text(const Pattern& pattern);

// The pixel at column x, row y (row 0 is the top) of a frame: blue and green
// carry the frame number, red varies across the picture so that its
// orientation shows.
inline void Pixel(int64_t frame, int x, int y, uint8_t bgr[3])
{
    bgr[0] = static_cast<uint8_t>(frame);
    bgr[1] = static_cast<uint8_t>(frame >> 8);
    bgr[2] = static_cast<uint8_t>(x + 2 * y + (frame >> 16));
}

// Byte byteIndex (0 is the lowest) of the sample of one channel in one sample
// frame.
inline uint8_t SampleByte(int64_t sampleFrame, unsigned channel, unsigned byteIndex)
{
    return static_cast<uint8_t>(sampleFrame * 7 + (sampleFrame >> 8) + channel * 31 + byteIndex * 13);
}

} // namespace testpattern

// Source movies for the reader's tests, made at test time by ffmpeg on the
// host from pictures and samples that the tests can recognise: every frame
// carries its number in blocks of its top rows, and the audio is a
// pseudo-random sequence whose every sample is known.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix::test {

// A picture of frame `frame`: `width` × `height` BGR pixels, rows top-down,
// 3 × width bytes per row. The frame number is drawn in 16×16 blocks
// (12 bits, black or white, row by row from the top left); the other pixels
// change from frame to frame too.
std::vector<uint8_t> PatternFrame(int64_t frame, int width, int height);

// The number drawn in a picture whose top row is at `top` and whose rows lie
// `pitch` bytes apart; -1 when a block is neither clearly black nor white
// (a picture that is not one of the pattern's).
int ReadFrameNumber(const uint8_t* top, int width, int height, ptrdiff_t pitch);

// Sample `channel` of sample frame `n` of the pattern's audio, as 16-bit
// signed and as 8-bit unsigned samples.
int16_t PatternSample16(int64_t n, int channel);
uint8_t PatternSample8(int64_t n, int channel);
// Sample `channel` of sample frame `n` of the sweeping tones at `rate`.
int16_t ToneSample16(int64_t n, int channel, int rate);

struct MovieRecipe {
    std::string VideoCodec = "rawvideo";  // "", "rawvideo" (BGR24), "mjpeg", "mpeg1video"
    int Width = 160;
    int Height = 128;
    int Frames = 100;
    int FrameRate = 25;
    std::string FrameRateText;       // overrides FrameRate when set ("30000/1001")
    std::string PixelFormat;         // the encoder's pixel format when set ("yuv420p")
    std::string VideoFilter;         // ffmpeg's -vf for the video when set
    std::string VideoOptions;        // more encoder options when set ("-flags +ildct+ilme")
    std::string AudioCodec = "pcm";  // "", "pcm" (uncompressed at Bits), "mp2"
    int SampleRate = 44100;
    int Channels = 2;
    int Bits = 16;
    int64_t Samples = 176400;
    double AudioDelay = 0;           // seconds the audio starts after the video
    // The sound is tones sweeping in pitch (ToneSample16) instead of the
    // noise pattern: lossy codecs code noise as noise (AAC's noise
    // substitution, AC-3's dither), which two decoders make differently.
    bool Tones = false;
    std::string AudioOptions;        // more options for the sound's encoder ("-aac_pns 0")
    std::string Container = "avi";   // ffmpeg's format name: "avi", "mpeg", "matroska", "wav"
};

// Makes the movie in `dir` under `name`; fails the test (and returns an
// empty path) when ffmpeg refuses.
std::wstring MakeMovie(const TempDir& dir, const std::wstring& name, const MovieRecipe& recipe);

// ffmpeg's decoding of a file's video as BGR24 pictures (top-down, 3 × width
// bytes per row), one entry per frame.
std::vector<std::vector<uint8_t>> DecodeVideo(const std::wstring& path, int width, int height);
// Where DecodeAudio's sound begins: at the stream's first decoded sample, or
// at the movie's time zero, a stream that starts late preceded by silence.
enum class TAudioPlacement { FromFirstSample, OnTheTimeline };

// ffmpeg's decoding of a file's audio stream `track` (a:0 first) as
// interleaved PCM bytes of the given sample format ("s16le", "u8").
std::string DecodeAudio(const std::wstring& path, const std::string& sampleFormat,
                        TAudioPlacement placement = TAudioPlacement::FromFirstSample, int track = 0);

// One sound track of a movie made by MakeToneMovie: a sine tone.
struct ToneTrack {
    int Frequency;   // Hz
    double Seconds;  // length
};
// A movie of 4 s of video (MPEG-4 unless told; ffmpeg's test pattern, 160x120, 25 fps)
// and one sound track per tone, mapped as a:0, a:1 ... in their order,
// coded with `audioCodec` (stereo, 48000 Hz), in ffmpeg's format
// `container` ("matroska", "mp4").
std::wstring MakeToneMovie(const TempDir& dir, const std::wstring& name, const std::vector<ToneTrack>& tones,
                           const std::string& audioCodec, const std::string& container,
                           const std::string& videoCodec = "mpeg4");
// The frequency of a 16-bit sound's first channel, from the rising zero
// crossings of the middle half of what is heard (where no coder's start or
// end shows, and no silence before or after the tone).
double ToneFrequency(const std::string& s16le, int channels, uint32_t rate);

// Whether the first sound track of an MP4/QuickTime file has an edit list
// whose first entry is empty (media time -1), read from the file's bytes.
bool StartsWithEmptyEdit(const std::wstring& path);
// ffmpeg's framemd5 of a file's video as BGR24: one MD5 per frame.
std::vector<std::string> VideoFrameMd5(const std::wstring& path);

} // namespace tarnix::test

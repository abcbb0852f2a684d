/*
 * Makes movies with known content by running ffmpeg on the host, and decodes or inspects files so
 * that a test can compare them with that content. Pictures and samples are pure functions of their
 * index, so a test can work out the expected value again instead of storing it. MakeMovie writes
 * them to raw files and has ffmpeg encode those; ReadFrameNumber then recovers a picture's number
 * even after lossy coding. The ffmpeg calls go through Run, which reports a failed command to the
 * running test, so these helpers belong inside a test. Box parsing for edit lists works on the
 * file's bytes without ffmpeg.
 */
#include "MovieFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tarnix::test {

namespace {

constexpr int kBlock = 16;      // size of one bit's block
constexpr int kFrameBits = 12;  // frame numbers up to 4095
// White and black lie at least 75 levels from the thresholds below (235 against 160, 16 against
// 96), which leaves room for the errors of lossy coding.
constexpr int kWhite = 235;
constexpr int kBlack = 16;
// A block reads as a bit when its centre is clearly light or dark.
constexpr int kLightAbove = 160;
// Means from 96 to 160 inclusive count as neither, and make ReadFrameNumber give up.
constexpr int kDarkBelow = 96;

// Scrambles the bits of x. Both multipliers are odd and each shift step can be undone, so
// different inputs give different results; 0 stays 0.
uint32_t Mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

std::string Run(const std::string& command)
{
    CommandResult r = RunHostCommand(command, 240000);
    // The failure is not fatal: the caller goes on with whatever output the command gave, possibly
    // none.
    if (r.exitCode != 0)
        ADD_FAILURE() << "host command failed (" << r.exitCode << "): " << command << "\n" << r.err;
    return r.out;
}

} // namespace

// Bit 0 is the top left block. At a width of 160 there are 10 blocks in a row, so bits 0 to 9 fill
// the first row and bits 10 and 11 begin the second. Frame 5 (binary 101) has blocks 0 and 2
// white. Only the low 12 bits are drawn, so frame 4096 would read as 0.
std::vector<uint8_t> PatternFrame(int64_t frame, int width, int height)
{
    std::vector<uint8_t> picture(size_t(width) * height * 3);
    const int blocksPerRow = width / kBlock;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture[(size_t(y) * width + x) * 3];
            const int bit = (y / kBlock) * blocksPerRow + x / kBlock;
            // The first test keeps out the strip to the right of the last whole block. At a width
            // of 168, x = 165 falls in column 10, which would otherwise be drawn as bit 10, the
            // first block of the next row.
            if (x / kBlock < blocksPerRow && bit < kFrameBits) {
                const uint8_t v = uint8_t((frame >> bit) & 1 ? kWhite : kBlack);
                p[0] = p[1] = p[2] = v;
            } else {
                // The values wrap at 256. The frame number enters each channel with a different
                // factor, so the background moves with it.
                p[0] = uint8_t(x + 3 * frame);
                p[1] = uint8_t(2 * y + frame);
                p[2] = uint8_t(7 * frame + x * y);
            }
        }
    }
    return picture;
}

int ReadFrameNumber(const uint8_t* top, int width, int height, ptrdiff_t pitch)
{
    const int blocksPerRow = width / kBlock;
    // The picture must be at least one block wide and high enough for the rows of blocks. At a
    // width of 160 that is (12 + 9) / 10 = 2 rows, 32 lines.
    if (blocksPerRow == 0 || (kFrameBits + blocksPerRow - 1) / blocksPerRow * kBlock > height)
        return -1;
    int number = 0;
    for (int bit = 0; bit < kFrameBits; ++bit) {
        const int bx = (bit % blocksPerRow) * kBlock, by = (bit / blocksPerRow) * kBlock;
        // The mean of the block's centre, away from its edges.
        int sum = 0, count = 0;
        // Leaves out 4 pixels on each side, where a lossy coder mixes in the neighbouring block.
        // The 8x8 pixels that remain give 192 values.
        for (int y = by + 4; y < by + kBlock - 4; ++y) {
            for (int x = bx + 4; x < bx + kBlock - 4; ++x) {
                // The pitch is signed, so a bottom-up picture can be read with a negative one and
                // `top` at its last row in memory.
                const uint8_t* p = top + y * pitch + x * 3;
                sum += p[0] + p[1] + p[2];
                count += 3;
            }
        }
        const int mean = sum / count;
        if (mean > kLightAbove)
            number |= 1 << bit;
        else if (mean >= kDarkBelow)
            return -1;
    }
    return number;
}

// The index n * 2 + channel is unique for channels 0 and 1 only; a channel 2 would repeat channel
// 0 of the next sample frame.
int16_t PatternSample16(int64_t n, int channel)
{
    return int16_t(Mix(uint32_t(n * 2 + channel) * 2654435761u) & 0xFFFF);
}

// A multiplier of its own makes this a separate sequence, not the low byte of the 16-bit one.
uint8_t PatternSample8(int64_t n, int channel)
{
    return uint8_t(Mix(uint32_t(n * 2 + channel) * 2246822519u) & 0xFF);
}

int16_t ToneSample16(int64_t n, int channel, int rate)
{
    // Two sweeps on the left, one on the right: no stretch of it repeats,
    // so a comparison finds one lag only.
    const double t = double(n) / rate;
    constexpr double kTwoPi = 6.283185307179586;
    // The pitch is the derivative of the phase: (220 + 400t)t sweeps at 220 + 800t Hz, so it
    // starts at 220 Hz and reaches 1020 Hz after one second. The left amplitudes add up to 0.7,
    // which keeps the result within 16 bits.
    const double v = channel == 0 ? 0.5 * std::sin(kTwoPi * (220 + 400 * t) * t) + 0.2 * std::sin(kTwoPi * (1500 - 300 * t) * t)
                                  : 0.4 * std::sin(kTwoPi * (330 + 250 * t) * t);
    return int16_t(std::lround(v * 32767));
}

std::wstring MakeMovie(const TempDir& dir, const std::wstring& name, const MovieRecipe& recipe)
{
    std::string inputs, maps, codecs;
    // The number of the next ffmpeg input. The sound is input 1 after a video and input 0 in a
    // movie without one.
    int input = 0;
    if (!recipe.VideoCodec.empty()) {
        std::string frames;
        frames.reserve(size_t(recipe.Width) * recipe.Height * 3 * recipe.Frames);
        for (int n = 0; n < recipe.Frames; ++n) {
            std::vector<uint8_t> picture = PatternFrame(n, recipe.Width, recipe.Height);
            frames.append(reinterpret_cast<const char*>(picture.data()), picture.size());
        }
        const std::wstring raw = dir.File(name + L".frames");
        WriteFileBytes(raw, frames);
        // Raw video has no header, so its layout, size and rate must be told to ffmpeg, and before
        // the -i they apply to.
        std::ostringstream in;
        in << " -f rawvideo -pix_fmt bgr24 -s " << recipe.Width << "x" << recipe.Height << " -r " << (recipe.FrameRateText.empty() ? std::to_string(recipe.FrameRate) : recipe.FrameRateText)
           << " -i " << ShellQuote(UnixPath(raw));
        inputs += in.str();
        maps += " -map " + std::to_string(input++) + ":v";
        if (recipe.VideoCodec == "rawvideo")
            codecs += " -c:v rawvideo -pix_fmt bgr24";
        else if (recipe.VideoCodec == "mjpeg")
            codecs += " -c:v mjpeg -q:v 2";
        else
            codecs += " -c:v " + recipe.VideoCodec + " -q:v 2";
        // Comes after the -pix_fmt given for rawvideo above, because ffmpeg uses the last one.
        if (!recipe.PixelFormat.empty())
            codecs += " -pix_fmt " + recipe.PixelFormat;
        if (!recipe.VideoFilter.empty())
            codecs += " -vf " + ShellQuote(recipe.VideoFilter);
        if (!recipe.VideoOptions.empty())
            codecs += " " + recipe.VideoOptions;
    }
    if (!recipe.AudioCodec.empty()) {
        std::string samples;
        const int bytes = recipe.Bits / 8;
        samples.reserve(size_t(recipe.Samples) * recipe.Channels * bytes);
        for (int64_t n = 0; n < recipe.Samples; ++n) {
            for (int c = 0; c < recipe.Channels; ++c) {
                // Samples of 8 bits are always the noise pattern; Tones has an effect on 16-bit
                // sound only.
                if (bytes == 1) {
                    samples += char(PatternSample8(n, c));
                } else {
                    const int16_t v = recipe.Tones ? ToneSample16(n, c, recipe.SampleRate) : PatternSample16(n, c);
                    // Low byte first, as s16le wants: -2 is 0xFFFE and is written FE FF.
                    samples += char(v & 0xFF);
                    samples += char((v >> 8) & 0xFF);
                }
            }
        }
        const std::wstring raw = dir.File(name + L".samples");
        WriteFileBytes(raw, samples);
        const std::string format = bytes == 1 ? "u8" : "s16le";
        std::ostringstream in;
        // The offset applies to the input that follows it, so it has to stand before the sound's
        // -i.
        if (recipe.AudioDelay != 0)
            in << " -itsoffset " << recipe.AudioDelay;
        in << " -f " << format << " -ar " << recipe.SampleRate << " -ac " << recipe.Channels << " -i "
           << ShellQuote(UnixPath(raw));
        inputs += in.str();
        maps += " -map " + std::to_string(input++) + ":a";
        // The format's name completes the codec's: pcm_u8 or pcm_s16le, the same layout as the raw
        // file, so the samples are stored unchanged.
        if (recipe.AudioCodec == "pcm")
            codecs += " -c:a pcm_" + format;
        else
            codecs += " -c:a " + recipe.AudioCodec + " -b:a 192k " + recipe.AudioOptions;
    }
    const std::wstring path = dir.File(name);
    // ffmpeg applies options to the next file named, so the encoder's options must follow the
    // inputs and precede the output path.
    Run("ffmpeg -v error -y" + inputs + maps + codecs + " -f " + recipe.Container + " " + ShellQuote(UnixPath(path)));
    return path;
}

std::vector<std::vector<uint8_t>> DecodeVideo(const std::wstring& path, int width, int height)
{
    const std::string out = Run("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) +
                                " -map 0:v:0 -f rawvideo -pix_fmt bgr24 -");
    // The output is pictures end to end with no marks between them, so the width and height must
    // be the file's own; others would cut it at the wrong places. An incomplete picture at the end
    // is dropped.
    const size_t frameBytes = size_t(width) * height * 3;
    std::vector<std::vector<uint8_t>> frames;
    for (size_t at = 0; at + frameBytes <= out.size(); at += frameBytes)
        frames.emplace_back(out.begin() + at, out.begin() + at + frameBytes);
    return frames;
}

std::string DecodeAudio(const std::wstring& path, const std::string& sampleFormat, TAudioPlacement placement,
                        int track)
{
    // With first_pts=0 the resampler expects sound from time zero and fills the gap with silence:
    // a stream at 44100 Hz that starts 0.5 s late gets 22050 silent sample frames in front.
    const std::string pad =
        placement == TAudioPlacement::OnTheTimeline ? " -af aresample=async=1:first_pts=0" : "";
    return Run("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -map 0:a:" + std::to_string(track) + pad +
               " -f " + sampleFormat + " -");
}

std::wstring MakeToneMovie(const TempDir& dir, const std::wstring& name, const std::vector<ToneTrack>& tones,
                           const std::string& audioCodec, const std::string& container, const std::string& videoCodec)
{
    std::ostringstream command;
    command << "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4";
    for (const ToneTrack& tone : tones)
        command << " -f lavfi -i sine=frequency=" << tone.Frequency << ":sample_rate=48000:duration=" << tone.Seconds;
    command << " -map 0:v";
    // Input 0 is the video, so the tone at index i is input i + 1.
    for (size_t i = 0; i < tones.size(); ++i)
        command << " -map " << i + 1 << ":a";
    const std::wstring path = dir.File(name);
    command << " -c:v " << videoCodec << " -q:v 4 -c:a " << audioCodec << " -ac 2 -b:a 128k -f " << container << " "
            << ShellQuote(UnixPath(path));
    Run(command.str());
    return path;
}

double ToneFrequency(const std::string& s16le, int channels, uint32_t rate)
{
    const size_t frames = s16le.size() / (2 * size_t(channels));
    auto sample = [&](size_t n) {
        const size_t at = n * 2 * size_t(channels);
        // The bytes go through uint8_t first; a negative char would otherwise spread its sign over
        // the high byte.
        return int16_t(uint16_t(uint8_t(s16le[at])) | uint16_t(uint8_t(s16le[at + 1])) << 8);
    };
    // The middle half of what is heard: silence after a short track (the
    // reader fills a stream up to the movie's end) is no part of the tone.
    size_t heardBegin = 0, heardEnd = frames;
    while (heardBegin < frames && sample(heardBegin) == 0)
        ++heardBegin;
    // Stops at heardBegin, so a sound that is all zeros leaves an empty range and the result is 0.
    while (heardEnd > heardBegin && sample(heardEnd - 1) == 0)
        --heardEnd;
    const size_t heard = heardEnd - heardBegin;
    // With 4000 sample frames heard, the range runs from 1000 to 3000 after the first one heard.
    const size_t begin = heardBegin + heard / 4, end = heardBegin + heard * 3 / 4;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t n = begin + 1; n < end; ++n) {
        // A sine passes from negative to zero or above once in each period, so a sample of exactly
        // 0 is not counted twice.
        if (sample(n - 1) < 0 && sample(n) >= 0) {
            if (crossings == 0)
                first = n;
            last = n;
            ++crossings;
        }
    }
    // One period needs two crossings; this also keeps the divisor below from being 0.
    if (crossings < 2)
        return 0;
    // There is one period fewer than there are crossings: 441 crossings spread over 48000 sample
    // frames at 48000 Hz are 440 periods in one second, 440 Hz.
    return double(crossings - 1) * rate / double(last - first);
}

namespace {

// The caller makes sure that four bytes are there from `at` on.
uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Calls `visit` (type, body begin, body end) for each box in [begin, end)
// until it answers true.
template <typename Visit>
bool EachBox(const std::string& bytes, size_t begin, size_t end, Visit visit)
{
    for (size_t at = begin; at + 8 <= end;) {
        const size_t size = BigEndian32(bytes, at);
        // The size counts the 8 bytes of size and type, so a smaller one could not be a whole box,
        // and 0 would keep the loop in place. The format's special sizes 0 and 1 end the walk here
        // too.
        if (size < 8 || at + size > end)
            return false;
        if (visit(bytes.substr(at + 4, 4), at + 8, at + size))
            return true;
        at += size;
    }
    return false;
}

} // namespace

bool StartsWithEmptyEdit(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(path);
    return EachBox(bytes, 0, bytes.size(), [&](const std::string& type, size_t body, size_t end) {
        if (type != "moov")
            return false;
        return EachBox(bytes, body, end, [&](const std::string& type, size_t body, size_t end) {
            if (type != "trak")
                return false;
            // Both flags are gathered over the whole track before they are judged, so the order of
            // mdia and edts does not matter. The visitor below answers false to keep the walk
            // going.
            bool sound = false;
            bool emptyFirst = false;
            // hdlr lies in mdia; edts/elst in the track itself.
            EachBox(bytes, body, end, [&](const std::string& type, size_t body, size_t end) {
                if (type == "mdia") {
                    EachBox(bytes, body, end, [&](const std::string& type, size_t body, size_t end) {
                        // Version and flags and a reserved field take 4 bytes each, so the
                        // handler's type is at body + 8.
                        if (type == "hdlr" && body + 12 <= end)
                            sound = bytes.compare(body + 8, 4, "soun") == 0;
                        return false;
                    });
                } else if (type == "edts") {
                    EachBox(bytes, body, end, [&](const std::string& type, size_t body, size_t end) {
                        // Version 0: count, then segment duration (32 bits) and
                        // media time (32 bits) per entry; version 1: 64 bits each.
                        if (type != "elst" || body + 8 > end || BigEndian32(bytes, body + 4) == 0)
                            return false;
                        const bool v1 = bytes[body] == 1;
                        // Skips version and flags, the entry count and the first entry's duration:
                        // media time is at body + 12 in version 0 and at body + 16 in version 1.
                        // Empty means -1, all bits set.
                        const size_t mediaTime = body + 8 + (v1 ? 8 : 4);
                        if (mediaTime + (v1 ? 8 : 4) <= end)
                            emptyFirst = BigEndian32(bytes, mediaTime) == 0xffffffffu &&
                                         (!v1 || BigEndian32(bytes, mediaTime + 4) == 0xffffffffu);
                        return true;
                    });
                }
                return false;
            });
            return sound && emptyFirst;
        });
    });
}

std::vector<std::string> VideoFrameMd5(const std::wstring& path)
{
    const std::string out = Run("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) +
                                " -map 0:v:0 -pix_fmt bgr24 -f framemd5 -");
    std::vector<std::string> sums;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The hash is the last of a line's comma-separated fields; the padding spaces before it
        // are cut off so that sums compare as plain text.
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos) {
            std::string sum = line.substr(comma + 1);
            sum.erase(0, sum.find_first_not_of(' '));
            sums.push_back(sum);
        }
    }
    return sums;
}

} // namespace tarnix::test

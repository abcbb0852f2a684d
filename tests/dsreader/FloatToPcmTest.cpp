// Float sound made into 16-bit PCM: sample for sample what ffmpeg makes of
// the same floats (its f32le and f64le input written as s16le), the
// rounding of exact halves, clipping, and the byte counts of whole frames.
#include "TFloatToPcm.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tarnix {
namespace {

using test::RunHostCommand;
using test::ShellQuote;
using test::TempDir;
using test::UnixPath;
using test::WriteFileBytes;

// A power of two, so half levels such as 2.5 * kLevel are exact in float as well as in double.
// With an inexact step the ties would no longer be ties.
constexpr double kLevel = 1.0 / 32768;  // one 16-bit level in float

// Samples that test the edges: exact halves between levels either way,
// values next to them, full scale, past full scale, the smallest numbers.
std::vector<double> EdgeSamples()
{
    // 1e-40 is below the normal range of a 32-bit float and becomes a subnormal there, while a
    // double holds it as a normal number.
    std::vector<double> samples = {0.0, -0.0, 1.0, -1.0, 1.5, -1.5, 4.0, -4.0, 1e-40, -1e-40,
                                   32767 * kLevel, -32768 * kLevel, 32767.5 * kLevel, -32768.5 * kLevel,
                                   32766.5 * kLevel, -32767.5 * kLevel};
    // Each half comes with neighbours 1/1024 of a level away. Around 2.5 the three samples must
    // give 2 at the half, 3 just above and 2 just below; around 1.5 they give 2, 2 and 1.
    for (int level = -6; level <= 6; ++level) {
        samples.push_back((level + 0.5) * kLevel);
        samples.push_back((level + 0.5) * kLevel + kLevel / 1024);
        samples.push_back((level + 0.5) * kLevel - kLevel / 1024);
    }
    return samples;
}

// Sound like a decoder's: noise of every level, a little past full scale.
std::vector<double> NoiseSamples(size_t count)
{
    // The fixed seed gives every case the same noise, so an index in a failure message can be
    // found again. A spread of 1.05 reaches about 34406 levels, which makes some samples clip.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> spread(-1.05, 1.05);
    std::vector<double> samples(count);
    for (double& sample : samples)
        sample = spread(random);
    return samples;
}

// Narrowing to T happens here, before either converter sees the data, so both start from the same
// rounded values. The bytes are in the machine's own order, which must be little-endian to suit
// f32le and f64le.
template <class T>
std::string Bytes(const std::vector<double>& samples)
{
    std::string bytes(samples.size() * sizeof(T), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const T value = static_cast<T>(samples[i]);
        std::memcpy(bytes.data() + i * sizeof(T), &value, sizeof(T));
    }
    return bytes;
}

std::string Ours(const std::string& source, uint32_t bytesPerSample, uint32_t channels)
{
    const TFloatToPcm converter(bytesPerSample, channels);
    // Filled with a non-zero pattern so that bytes the converter fails to write do not pass for
    // silence.
    std::string target(converter.TargetBytes(source.size()), '\x5A');
    EXPECT_EQ(converter.Convert(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                                reinterpret_cast<uint8_t*>(target.data())),
              target.size());
    return target;
}

std::string Ffmpegs(const TempDir& dir, const std::string& source, const char* format, uint32_t channels)
{
    // Every case overwrites the same file, so the result has to be taken before the next call.
    const std::wstring path = dir.File(L"float.raw");
    WriteFileBytes(path, source);
    // Rate and channel count are given for the input only and carry over to the output, so ffmpeg
    // neither resamples nor mixes and the sample format is all that changes.
    const test::CommandResult result =
        RunHostCommand(std::string("ffmpeg -v error -f ") + format + " -ar 44100 -ac " + std::to_string(channels) +
                       " -i " + ShellQuote(UnixPath(path)) + " -f s16le -");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

struct PeerCase {
    const char* name;
    const char* ffmpegFormat;
    // Has to agree with ffmpegFormat, 4 for f32le and 8 for f64le, since it also selects the type
    // the samples are written in.
    uint32_t bytesPerSample;
    uint32_t channels;
};

const PeerCase kPeerCases[] = {
    {"32-bit float stereo", "f32le", 4, 2},
    {"32-bit float mono", "f32le", 4, 1},
    {"32-bit float, six channels", "f32le", 4, 6},
    {"64-bit float stereo", "f64le", 8, 2},
};

TEST(FloatToPcm, EverySampleIsWhatFfmpegMakesOfIt)
{
    TempDir dir;
    for (const PeerCase& c : kPeerCases) {
        SCOPED_TRACE(c.name);
        std::vector<double> samples = EdgeSamples();
        const std::vector<double> noise = NoiseSamples(60000);
        samples.insert(samples.end(), noise.begin(), noise.end());
        // Drops the samples that do not fill a last frame. The 55 edge samples and 60000 of noise
        // make 60055, which becomes 60054 for two or six channels and stays 60055 for mono.
        samples.resize(samples.size() / c.channels * c.channels);
        const std::string source = c.bytesPerSample == 4 ? Bytes<float>(samples) : Bytes<double>(samples);
        const std::string theirs = Ffmpegs(dir, source, c.ffmpegFormat, c.channels);
        const std::string ours = Ours(source, c.bytesPerSample, c.channels);
        ASSERT_EQ(ours.size(), samples.size() * 2);
        ASSERT_EQ(theirs.size(), ours.size());
        std::string wrong;
        // Stops collecting at about 400 characters, so a converter that is wrong everywhere still
        // gives a readable message.
        for (size_t i = 0; i < samples.size() && wrong.size() < 400; ++i) {
            if (std::memcmp(ours.data() + 2 * i, theirs.data() + 2 * i, 2) != 0)
                wrong += std::to_string(i) + " (" + std::to_string(samples[i] * 32768) + ") ";
        }
        EXPECT_EQ(wrong, "") << "samples that differ from ffmpeg's (index and value in levels)";
    }
}

TEST(FloatToPcm, HalvesGoToTheEvenLevelAndFullScaleClips)
{
    struct Case {
        // Dividing by 32768 changes only the exponent, so the halves reach ToInt16 as exact ties.
        // 1.5 and 2.5 both go to 2, while 32767.5 would round to 32768 and is clipped to 32767.
        double levels;  // the sample in 16-bit levels
        int16_t expected;
    } cases[] = {
        {0.5, 0},         {1.5, 2},          {2.5, 2},          {-0.5, 0},          {-1.5, -2},
        {-2.5, -2},       {0.49, 0},         {0.51, 1},         {-0.51, -1},        {32766.5, 32766},
        {32767.0, 32767}, {32767.5, 32767},  {40000, 32767},    {-32768, -32768},   {-32768.5, -32768},
        {-1e9, -32768},   {1e300, 32767},    {-1e300, -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFloatToPcm::ToInt16(c.levels / 32768), c.expected) << c.levels;
    // Converting NaN or an out-of-range value straight to an integer is undefined in C++, so these
    // inputs need an answer before any cast.
    EXPECT_EQ(TFloatToPcm::ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TFloatToPcm::ToInt16(std::numeric_limits<double>::infinity()), INT16_MAX);
    EXPECT_EQ(TFloatToPcm::ToInt16(-std::numeric_limits<double>::infinity()), INT16_MIN);
}

TEST(FloatToPcm, OnlyWholeSampleFramesOfFloatFormatsConvert)
{
    // 803 bytes of 4-byte stereo hold 100 frames of 8 bytes with 3 left over, giving 400 bytes
    // out; 7 bytes hold no frame. Formats that are not valid must report 0 target bytes, even with
    // zero channels, where a frame has no size to divide by.
    struct Case {
        uint32_t bytesPerSample, channels;
        bool valid;
        size_t sourceBytes, targetBytes;
    } cases[] = {
        {4, 2, true, 800, 400},  {4, 2, true, 803, 400}, {4, 2, true, 7, 0},   {8, 2, true, 1600, 400},
        {8, 1, true, 12, 2},     {4, 6, true, 240, 120}, {2, 2, false, 400, 0}, {4, 0, false, 400, 0},
        {3, 2, false, 600, 0},   {0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const TFloatToPcm converter(c.bytesPerSample, c.channels);
        EXPECT_EQ(converter.Valid(), c.valid) << c.bytesPerSample << " " << c.channels;
        EXPECT_EQ(converter.TargetBytes(c.sourceBytes), c.targetBytes) << c.bytesPerSample << " " << c.sourceBytes;
    }
    // Nothing past the whole frames is written.
    const std::string source = Bytes<float>({0.25, -0.25, 0.5});  // one frame and a half
    std::string target(8, '\x5A');
    EXPECT_EQ(TFloatToPcm(4, 2).Convert(reinterpret_cast<const uint8_t*>(source.data()), source.size(),
                                        reinterpret_cast<uint8_t*>(target.data())),
              4u);
    // 0.25 is 8192 levels, 0x2000, and -0.25 is 0xE000, both stored low byte first. The lone 0.5
    // is not converted, so the last four bytes keep their fill. The length is passed because the
    // literal contains zero bytes.
    EXPECT_EQ(target, std::string("\x00\x20\x00\xE0\x5A\x5A\x5A\x5A", 8));
}

} // namespace
} // namespace tarnix

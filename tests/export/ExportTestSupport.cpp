#include "ExportTestSupport.h"

#include "TestPattern.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnix::test {

Decoded FfmpegOutput(const std::wstring& avi, const std::string& args, const std::string& inputArgs)
{
    TempDir dir;
    const std::wstring out = dir.File(L"decoded.bin");
    CommandResult r = RunHostCommand("ffmpeg -nostdin -v warning " + inputArgs + " -i " + ShellQuote(UnixPath(avi)) +
                                     " " + args + " -y " + ShellQuote(UnixPath(out)), 600000);
    Decoded d;
    d.ok = r.exitCode == 0;
    d.warnings = r.err;
    if (d.ok)
        d.bytes = ReadFileBytes(out);
    return d;
}

std::string Sha256(const std::wstring& path)
{
    constexpr size_t kHexDigits = 64;
    CommandResult r = RunHostCommand("sha256sum -b " + ShellQuote(UnixPath(path)), 600000);
    if (r.exitCode != 0 || r.out.size() < kHexDigits)
        return "";
    return r.out.substr(0, kHexDigits);
}

Decoded DecodeVideo(const std::wstring& avi)
{
    return FfmpegOutput(avi, "-map 0:v -f rawvideo -pix_fmt bgr24");
}

Decoded DecodeAudio(const std::wstring& avi) { return FfmpegOutput(avi, "-map 0:a -c copy -f data"); }

FrameCrcs FrameCrc(const std::wstring& avi, const std::string& map, bool copy, const std::string& inputArgs)
{
    CommandResult r = RunHostCommand("ffmpeg -nostdin -v warning " + inputArgs + " -i " + ShellQuote(UnixPath(avi)) +
                                         " -map " + map +
                                         (copy ? " -c copy" : "") + " -f framecrc -",
                                     600000);
    FrameCrcs f;
    f.ok = r.exitCode == 0;
    f.warnings = r.err;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // stream, dts, pts, duration, size, 0xADLER
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        if (fields.size() < 6)
            continue;
        f.sizes.push_back(uint32_t(std::stoul(fields[4])));
        f.crcs.push_back(uint32_t(std::stoul(fields[5], nullptr, 16)));
    }
    return f;
}

std::string IndexWarnings(const std::string& warnings)
{
    static const char* const kNotAboutTheFile[] = {
        // PCM in a WAVEFORMATEX has no channel mask.
        "Guessed Channel Layout",
        // ffmpeg's AVI reader takes no duration from the header of an audio
        // stream with a sample size; with no video stream it estimates one
        // (its own PCM AVI files get the same warning).
        "Estimating duration from bitrate",
        // The reference stream's codec ("trnx") is unknown to ffmpeg.
        "Could not find codec parameters",
        "Consider increasing the value for the 'analyzeduration'",
        "Unsupported codec with id 0",
    };
    std::istringstream lines(warnings);
    std::string line, kept;
    while (std::getline(lines, line)) {
        bool known = false;
        for (const char* text : kNotAboutTheFile)
            known = known || line.find(text) != std::string::npos;
        if (!known)
            kept += line + "\n";
    }
    return kept;
}

std::string PatternPicture(int64_t frame, int width, int height)
{
    std::string out(size_t(width) * height * 3, '\0');
    size_t at = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t bgr[3];
            testpattern::Pixel(frame, x, y, bgr);
            out[at++] = char(bgr[0]);
            out[at++] = char(bgr[1]);
            out[at++] = char(bgr[2]);
        }
    }
    return out;
}

std::string PatternSamples(int64_t start, int64_t count, unsigned channels, unsigned bits)
{
    std::string out;
    out.reserve(size_t(count) * channels * (bits / 8));
    for (int64_t s = start; s < start + count; ++s)
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned b = 0; b < bits / 8; ++b)
                out += char(testpattern::SampleByte(s, c, b));
    return out;
}

std::string AllPictures(int64_t from, int64_t to, int width, int height)
{
    std::string out;
    for (int64_t f = from; f < to; ++f)
        out += PatternPicture(f, width, height);
    return out;
}

void ExpectCleanProbe(const std::wstring& path, const std::string& moreArgs)
{
    ProbeResult probe = Ffprobe(path, moreArgs.empty() ? "-count_packets" : "-count_packets " + moreArgs);
    EXPECT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
}

bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace tarnix::test

#include "TestPattern.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace testpattern {

namespace {

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <class T>
bool Number(std::string_view word, T& value, T min, T max)
{
    T v{};
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v < min || v > max)
        return false;
    value = v;
    return true;
}

constexpr int32_t kMaxSide = 16384;

} // namespace

bool Parse(std::string_view text, Pattern& pattern, std::string& error)
{
    Pattern s;
    bool seenLimit = false, seenFail = false, seenFault = false, seenDelay = false;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        auto w = Words(line);
        if (w.empty())
            continue;
        auto fail = [&](const char* why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (w[0] == "video") {
            if (s.HasVideo)
                return fail("second video statement");
            if (w.size() != 6 || !Number<int32_t>(w[1], s.Width, 1, kMaxSide) ||
                !Number<int32_t>(w[2], s.Height, 1, kMaxSide) || !Number<int64_t>(w[3], s.Frames, 0, INT64_MAX) ||
                !Number<uint32_t>(w[4], s.FrameRate, 1, UINT32_MAX) ||
                !Number<uint32_t>(w[5], s.FrameScale, 1, UINT32_MAX))
                return fail("expected: video WIDTH HEIGHT FRAMES RATE SCALE");
            s.HasVideo = true;
        } else if (w[0] == "audio") {
            if (s.HasAudio)
                return fail("second audio statement");
            // Scale 0, no channels and odd bit counts are allowed on purpose:
            // they describe the broken sources that a host must survive.
            if (w.size() != 6 || !Number<uint32_t>(w[1], s.SampleRate, 0, UINT32_MAX) ||
                !Number<uint32_t>(w[2], s.SampleScale, 0, UINT32_MAX) ||
                !Number<uint32_t>(w[3], s.Channels, 0, 64) || !Number<uint32_t>(w[4], s.Bits, 0, 64) ||
                !Number<int64_t>(w[5], s.Samples, 0, INT64_MAX))
                return fail("expected: audio RATE SCALE CHANNELS BITS SAMPLES");
            s.HasAudio = true;
        } else if (w[0] == "audiolimit") {
            if (seenLimit || w.size() != 2 || !Number<int64_t>(w[1], s.AudioLimit, 0, INT32_MAX))
                return fail("expected once: audiolimit N");
            seenLimit = true;
        } else if (w[0] == "videofail") {
            if (seenFail || w.size() != 2 || !Number<int64_t>(w[1], s.VideoFail, 0, INT64_MAX))
                return fail("expected once: videofail N");
            seenFail = true;
        } else if (w[0] == "videofault") {
            if (seenFault || w.size() != 2 || !Number<int64_t>(w[1], s.VideoFault, 0, INT64_MAX))
                return fail("expected once: videofault N");
            seenFault = true;
        } else if (w[0] == "videodelay") {
            constexpr uint32_t kMaxDelayMs = 10000;
            if (seenDelay || w.size() != 2 || !Number<uint32_t>(w[1], s.VideoDelayMs, 0, kMaxDelayMs))
                return fail("expected once: videodelay MS");
            seenDelay = true;
        } else {
            return fail("unknown statement");
        }
    }
    if (!s.HasVideo && !s.HasAudio) {
        error = "neither video nor audio";
        return false;
    }
    pattern = s;
    return true;
}

std::string Text(const Pattern& s)
{
    std::ostringstream out;
    if (s.HasVideo)
        out << "video " << s.Width << ' ' << s.Height << ' ' << s.Frames << ' ' << s.FrameRate << ' '
            << s.FrameScale << '\n';
    if (s.HasAudio)
        out << "audio " << s.SampleRate << ' ' << s.SampleScale << ' ' << s.Channels << ' ' << s.Bits << ' '
            << s.Samples << '\n';
    if (s.AudioLimit >= 0)
        out << "audiolimit " << s.AudioLimit << '\n';
    if (s.VideoFail >= 0)
        out << "videofail " << s.VideoFail << '\n';
    if (s.VideoFault >= 0)
        out << "videofault " << s.VideoFault << '\n';
    if (s.VideoDelayMs != 0)
        out << "videodelay " << s.VideoDelayMs << '\n';
    return out.str();
}

} // namespace testpattern

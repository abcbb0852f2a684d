#include "JobQueueText.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tarnix {

namespace {

constexpr std::string_view kMagic = "tarnixconv-queue";
constexpr std::string_view kJobStart = "job";
constexpr std::string_view kJobEnd = "end";
constexpr std::string_view kQueueEnd = "end-of-queue";
constexpr std::string_view kExportVideo = "video";
constexpr std::string_view kExportAudio = "audio";
constexpr std::string_view kExportReference = "reference";

// ------------------------------------------------------------- UTF-8 ----

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8; a lone surrogate (which no file name of the system
// should hold) is kept as its own code, so that nothing is lost.
std::string ToUtf8Text(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = uint32_t(text[i]) & 0xFFFFu;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const uint32_t low = uint32_t(text[i + 1]) & 0xFFFFu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

// UTF-8 to UTF-16; nothing for malformed input.
std::optional<std::wstring> FromUtf8Text(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = uint8_t(text[i]);
        uint32_t c = 0;
        size_t more = 0;
        uint32_t least = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
            least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + more >= text.size())
            return std::nullopt;  // cut in the middle of a character
        for (size_t k = 1; k <= more; ++k) {
            const auto n = uint8_t(text[i + k]);
            if ((n & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (n & 0x3F);
        }
        if (c < least || c > 0x10FFFF)
            return std::nullopt;  // an overlong form or past Unicode
        if (c >= 0x10000) {
            c -= 0x10000;
            out += wchar_t(0xD800 + (c >> 10));
            out += wchar_t(0xDC00 + (c & 0x3FF));
        } else {
            out += wchar_t(c);
        }
        i += more + 1;
    }
    return out;
}

// ----------------------------------------------------------- escapes ----

std::string Escape(std::wstring_view value)
{
    std::string out;
    for (char c : ToUtf8Text(value)) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::optional<std::wstring> Unescape(std::string_view value)
{
    std::string bytes;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            bytes += value[i];
            continue;
        }
        const std::string_view code = value.substr(i + 1, 2);
        if (code == "25")
            bytes += '%';
        else if (code == "0D")
            bytes += '\r';
        else if (code == "0A")
            bytes += '\n';
        else
            return std::nullopt;
        i += 2;
    }
    return FromUtf8Text(bytes);
}

// ----------------------------------------------------------- numbers ----

template <typename T>
bool ParseNumber(std::string_view text, T& value)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Space-separated fields into the numbers given.
template <typename... T>
bool ParseFields(std::string_view text, T&... values)
{
    bool ok = true;
    auto next = [&](auto& value) {
        if (!ok)
            return;
        const size_t space = text.find(' ');
        ok = ParseNumber(text.substr(0, space), value);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    };
    (next(values), ...);
    return ok && text.empty();
}

std::wstring LineText(size_t number) { return L" (line " + std::to_wstring(number) + L")"; }

} // namespace

std::string FormatJobQueue(const std::vector<TQueuedJob>& jobs)
{
    std::string out;
    out += kMagic;
    out += ' ';
    out += std::to_string(kJobQueueVersion);
    out += '\n';
    for (const TQueuedJob& entry : jobs) {
        const TConvertJobItem& job = entry.Job;
        out += kJobStart;
        out += "\nsource=" + Escape(job.Source);
        out += "\noutput=" + Escape(job.Output);
        out += "\nstreams=" + std::to_string(job.Summary.StreamKinds);
        std::string exported;
        auto add = [&exported](bool on, std::string_view word) {
            if (!on)
                return;
            if (!exported.empty())
                exported += ' ';
            exported += word;
        };
        add(job.ExportVideo, kExportVideo);
        add(job.ExportAudio, kExportAudio);
        add(job.Reference, kExportReference);
        out += "\nexport=" + exported;
        if (job.Video.Size != 0) {
            const TRX_VideoFormat& v = job.Video;
            out += "\nvideo=" + std::to_string(v.FrameCount) + ' ' + std::to_string(v.Rate) + ' ' +
                   std::to_string(v.Scale) + ' ' + std::to_string(v.Width) + ' ' + std::to_string(v.Height) + ' ' +
                   std::to_string(v.BitCount);
        }
        if (job.Audio.Size != 0) {
            const TRX_AudioFormat& a = job.Audio;
            out += "\naudio=" + std::to_string(a.SampleCount) + ' ' + std::to_string(a.Rate) + ' ' +
                   std::to_string(a.Scale) + ' ' + std::to_string(a.Channels) + ' ' +
                   std::to_string(a.BitsPerSample) + ' ' + std::to_string(a.BlockAlign);
        }
        // Written only for a source of several tracks, so that a list of
        // others reads as before in every version of the converter.
        if (job.SoundTrack != 0)
            out += "\nsound-track=" + std::to_string(job.SoundTrack + 1);
        if (job.SoundTracks.size() > 1) {
            for (const std::wstring& name : job.SoundTracks)
                out += "\nsound-track-name=" + Escape(name);
        }
        // The running job's progress text changes five times a second and
        // means nothing once the program is gone: it is not kept.
        out += "\nstatus=" + (entry.Running ? std::string() : Escape(job.Status));
        out += entry.Running ? "\nrunning=1\n" : "\nrunning=0\n";
        out += kJobEnd;
        out += '\n';
    }
    out += kQueueEnd;
    out += '\n';
    return out;
}

TJobQueueParse ParseJobQueue(std::string_view text)
{
    TJobQueueParse result;
    if (text.empty()) {
        result.Error = L"the file is empty";
        return result;
    }
    // Lines end with LF; a CR before it (an editor's) is taken away.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            result.Error = L"the file ends in the middle of a line" + LineText(lines.size() + 1);
            return result;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }

    const std::string header = std::string(kMagic) + ' ' + std::to_string(kJobQueueVersion);
    if (lines.front() != header) {
        if (lines.front().substr(0, kMagic.size() + 1) == std::string(kMagic) + ' ')
            result.Error = L"the file is of another version of the converter";
        else
            result.Error = L"the file is not a saved job list";
        return result;
    }

    std::vector<TQueuedJob> jobs;
    bool inJob = false;
    bool ended = false;
    struct TSeen {
        bool Source, Output, Streams, Export, Status, Running, SoundTrack;
    } seen{};
    TQueuedJob current;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        const std::wstring where = LineText(n + 1);
        if (ended) {
            result.Error = L"there is more after the end of the list" + where;
            return result;
        }
        if (!inJob) {
            if (line == kJobStart) {
                inJob = true;
                current = TQueuedJob{};
                seen = TSeen{};
            } else if (line == kQueueEnd) {
                ended = true;
            } else {
                result.Error = L"a job was expected" + where;
                return result;
            }
            continue;
        }
        if (line == kJobEnd) {
            if (!(seen.Source && seen.Output && seen.Streams && seen.Export && seen.Status && seen.Running)) {
                result.Error = L"a job lacks some of its settings" + where;
                return result;
            }
            jobs.push_back(std::move(current));
            inJob = false;
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            result.Error = L"a line is not of the form key=value" + where;
            return result;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        TConvertJobItem& job = current.Job;
        bool ok = true;
        bool* once = nullptr;
        if (key == "sound-track") {
            int number = 0;
            ok = ParseNumber(value, number) && number >= 1;
            job.SoundTrack = number - 1;
            once = &seen.SoundTrack;
        } else if (key == "sound-track-name") {
            const std::optional<std::wstring> decoded = Unescape(value);
            ok = decoded.has_value();
            if (ok)
                job.SoundTracks.push_back(*decoded);
        } else if (key == "source" || key == "output" || key == "status") {
            const std::optional<std::wstring> decoded = Unescape(value);
            ok = decoded.has_value();
            if (ok) {
                if (key == "source") {
                    job.Source = *decoded;
                    once = &seen.Source;
                } else if (key == "output") {
                    job.Output = *decoded;
                    once = &seen.Output;
                } else {
                    job.Status = *decoded;
                    once = &seen.Status;
                }
            }
        } else if (key == "streams") {
            ok = ParseNumber(value, job.Summary.StreamKinds) &&
                 (job.Summary.StreamKinds & ~uint32_t(RX_KIND_VIDEO | RX_KIND_AUDIO)) == 0;
            job.Summary.Size = RX_SIZE_SOURCE_SUMMARY;
            once = &seen.Streams;
        } else if (key == "export") {
            std::string_view words = value;
            while (ok && !words.empty()) {
                const size_t space = words.find(' ');
                const std::string_view word = words.substr(0, space);
                if (word == kExportVideo)
                    job.ExportVideo = true;
                else if (word == kExportAudio)
                    job.ExportAudio = true;
                else if (word == kExportReference)
                    job.Reference = true;
                else
                    ok = false;
                words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
            }
            once = &seen.Export;
        } else if (key == "video") {
            TRX_VideoFormat& v = job.Video;
            ok = v.Size == 0 && ParseFields(value, v.FrameCount, v.Rate, v.Scale, v.Width, v.Height, v.BitCount);
            v.Size = RX_SIZE_VIDEO_FORMAT;
        } else if (key == "audio") {
            TRX_AudioFormat& a = job.Audio;
            ok = a.Size == 0 &&
                 ParseFields(value, a.SampleCount, a.Rate, a.Scale, a.Channels, a.BitsPerSample, a.BlockAlign);
            a.Size = RX_SIZE_AUDIO_FORMAT;
        } else if (key == "running") {
            ok = value == "0" || value == "1";
            current.Running = value == "1";
            once = &seen.Running;
        } else {
            result.Error = L"a line has an unknown key" + where;
            return result;
        }
        if (ok && once != nullptr) {
            ok = !*once;  // each key once per job
            *once = true;
        }
        if (!ok) {
            result.Error = L"a value cannot be read" + where;
            return result;
        }
    }
    if (!ended) {
        result.Error = L"the file is cut short";
        return result;
    }
    result.Ok = true;
    result.Jobs = std::move(jobs);
    return result;
}

} // namespace tarnix

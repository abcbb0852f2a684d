// The kill test's run and checks, shared by the default cases
// (ExportKillTest) and the long one (ExportLongTest).
#include "ExportKillCheck.h"

#include "AviReader.h"
#include "CodecTestSupport.h"
#include "ExportTestSupport.h"
#include "TestPattern.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <vfw.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

namespace tarnix::test {

namespace {

// The writer's defaults (TAviFileOptions): a checkpoint at least every
// second or every 64 MiB of samples. A sample that a kill cut short, the
// writer's buffer and the samples handed to its thread come on top.
constexpr uint64_t kCheckpointBytes = uint64_t(64) << 20;
constexpr uint64_t kInFlightBytes = uint64_t(8) << 20;
constexpr double kCheckpointSeconds = 1.0;
// How much longer than the average a second of the export may carry.
constexpr double kRateMargin = 3.0;

struct TConverterRun {
    bool ok = false;
    double startSeconds = 0;   // until the output appeared
    double exportSeconds = 0;  // from then until the kill or the end
    std::string log;
};

// Starts the converter on `source` in `folder` through the build's Wine
// (the test's own prefix); once the output exists, waits `killAfter`
// seconds and kills the process with SIGKILL. killAfter < 0: lets it end.
TConverterRun RunConverter(const KillCase& c, const std::wstring& source, const std::wstring& output, double killAfter)
{
    std::ostringstream script;
    script.precision(3);
    const std::string bin = UnixPath(BinDir());
    script << "out=" << ShellQuote(UnixPath(output)) << "; rm -f \"$out\"; "
           << "t0=$(date +%s.%N); "
           << "cd " << ShellQuote(bin) << " && ../wine-exec tarnixconv.exe " << (c.plain ? "/plain " : "")
           << "/run /exit " << ShellQuote(Narrow(source)) << " >/dev/null 2>&1 & pid=$!; "
           << "n=0; while [ ! -e \"$out\" ] && kill -0 $pid 2>/dev/null && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done; "
           << "t1=$(date +%s.%N); ";
    if (killAfter >= 0)
        script << "sleep " << std::fixed << killAfter << "; kill -9 $pid; ";
    script << "wait $pid; t2=$(date +%s.%N); "
           << "echo $(echo \"$t1 - $t0\" | bc) $(echo \"$t2 - $t1\" | bc)";
    CommandResult r = RunHostCommand(script.str(), 300000);
    TConverterRun run;
    run.log = r.out + r.err;
    std::istringstream times(r.out);
    run.ok = r.exitCode == 0 && bool(times >> run.startSeconds >> run.exportSeconds);
    return run;
}

struct Streams {
    bool ok = false;
    std::string warnings;
    std::vector<uint32_t> video, audio;  // one CRC per frame / audio packet
    uint64_t audioBytes = 0;
    long headerFrames = -1;
};

// What ffmpeg reads: the decoded pictures (plain) or the packets
// (reference, whose codec ffmpeg does not know), the audio packets, and
// ffprobe's reading of the header's frame count.
Streams Read(const std::wstring& avi, bool plain)
{
    Streams s;
    const FrameCrcs video = FrameCrc(avi, "0:v", !plain);
    const FrameCrcs audio = FrameCrc(avi, "0:a", true);
    ProbeResult probe = Ffprobe(avi, "-select_streams v");
    s.ok = video.ok && audio.ok && probe.ok && probe.streams.size() == 1;
    s.warnings = IndexWarnings(video.warnings + audio.warnings + probe.warnings);
    // ffmpeg's word for a stream with no packet yet (a kill during the video).
    const std::string kEmpty = "Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)\n";
    for (size_t at; (at = s.warnings.find(kEmpty)) != std::string::npos;)
        s.warnings.erase(at, kEmpty.size());
    s.video = video.crcs;
    s.audio = audio.crcs;
    for (uint32_t size : audio.sizes)
        s.audioBytes += size;
    // "N/A" when the header holds no length.
    if (s.ok && probe.streams[0].count("nb_frames") && isdigit(uint8_t(probe.streams[0]["nb_frames"][0])))
        s.headerFrames = std::stol(probe.streams[0]["nb_frames"]);
    return s;
}

// The sample chunks that lie whole on disk, found by walking the file from
// its start the way the writer lays it out (RIFF, LIST, chunk after chunk)
// until the bytes stop making sense: what had been written at the kill.
struct OnDisk {
    uint64_t videoChunks = 0;
    uint64_t sampleBytes = 0;  // of every stream
    int riffs = 0;             // begun on disk (AVIX ones past the first GiB)
};

OnDisk WalkWrittenChunks(const std::wstring& path)
{
    OnDisk d;
    const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || GetFileSizeEx(file.get(), &size) != TRUE)
        return d;
    auto read = [&](uint64_t at, size_t n) {
        std::string bytes(n, '\0');
        LARGE_INTEGER to;
        to.QuadPart = LONGLONG(at);
        DWORD got = 0;
        if (SetFilePointerEx(file.get(), to, nullptr, FILE_BEGIN) != TRUE ||
            ReadFile(file.get(), bytes.data(), DWORD(n), &got, nullptr) != TRUE)
            got = 0;
        bytes.resize(got);
        return bytes;
    };
    const uint64_t end = uint64_t(size.QuadPart);
    uint64_t at = 12;  // after RIFF, its size, 'AVI '
    while (at + 12 <= end) {
        const std::string header = read(at, 12);
        if (header.size() != 12)
            break;
        const std::string id = header.substr(0, 4);
        const uint32_t bytes = LeU32(header, 4);
        if (id == "RIFF" || (id == "LIST" && header.substr(8) == "movi")) {
            d.riffs += id == "RIFF" ? 1 : 0;
            at += 12;
            continue;
        }
        const bool known = id == "LIST" || id == "JUNK" || id == "idx1" || id.substr(0, 2) == "ix";
        const bool sample = isdigit(uint8_t(id[0])) && isdigit(uint8_t(id[1])) &&
                            (id.substr(2) == "db" || id.substr(2) == "dc" || id.substr(2) == "wb");
        if ((!known && !sample) || at + 8 + bytes > end)
            break;
        if (sample) {
            d.sampleBytes += bytes;
            if (id.substr(2) != "wb")
                ++d.videoChunks;
        }
        at += 8 + bytes + (bytes & 1);
    }
    return d;
}

bool IsPrefix(const std::vector<uint32_t>& part, const std::vector<uint32_t>& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

} // namespace

void KillAndCheck(const KillCase& c)
{
    TempDir dir;
    const std::wstring source = dir.File(L"source.tpat");
    const std::wstring output = dir.File(L"source_tpat_tarnix.avi");
    WriteFileBytes(source, c.source);

    // A complete run: what every killed file must begin with.
    const TConverterRun full = RunConverter(c, source, output, -1);
    ASSERT_TRUE(full.ok) << full.log;
    const Streams complete = Read(output, c.plain);
    ASSERT_TRUE(complete.ok) << complete.warnings;
    EXPECT_EQ(complete.warnings, "");
    std::istringstream text(c.source);
    std::string word;
    long frames = 0;
    text >> word >> word >> word >> frames;
    ASSERT_EQ(long(complete.video.size()), frames);
    const double framesPerSecond = frames / std::max(full.exportSeconds, 0.05);
    if (c.codecReads > 0)
        RegisterCodec();
    struct AviFileScope {
        AviFileScope() { AVIFileInit(); }
        ~AviFileScope() { AVIFileExit(); }
    } aviFile;

    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> moment(0.0, full.exportSeconds);
    int codecReads = 0, withVideo = 0;
    int killsPastTheFirstRiff = 0;
    for (int k = 0; k < c.kills; ++k) {
        const double killAfter = moment(random);
        SCOPED_TRACE(testing::Message() << "kill " << k << " after " << killAfter << " s");
        const TConverterRun run = RunConverter(c, source, output, killAfter);
        ASSERT_TRUE(run.ok) << run.log;

        const Streams left = Read(output, c.plain);
        const OnDisk disk = WalkWrittenChunks(output);
        if (!left.ok) {
            // Killed before the first sample was on disk: the file is empty
            // or holds part of its header, and nothing was lost.
            EXPECT_EQ(disk.sampleBytes, 0u) << left.warnings;
            EXPECT_EQ(disk.videoChunks, 0u);
            continue;
        }
        EXPECT_EQ(left.warnings, "");
        // The header's count is the frames that read, but for the moment
        // between the first sample's write and the first checkpoint.
        if (!(left.headerFrames <= 0 && left.video.size() <= 1))
            EXPECT_EQ(left.headerFrames, long(left.video.size()));
        EXPECT_TRUE(IsPrefix(left.video, complete.video)) << left.video.size() << " frames";
        EXPECT_TRUE(IsPrefix(left.audio, complete.audio)) << left.audio.size() << " audio packets";

        // What reached the disk and is not read is at most one checkpoint's
        // worth: by bytes, and by the time at the export's pace.
        killsPastTheFirstRiff += disk.riffs > 0 ? 1 : 0;
        const uint64_t frameBytes = c.plain ? uint64_t((c.width * 3 + 3) & ~3) * c.height : 0;
        const uint64_t readBytes = left.video.size() * frameBytes + left.audioBytes;
        EXPECT_GE(disk.videoChunks, left.video.size());
        const double lostFrames = double(disk.videoChunks) - double(left.video.size());
        if (c.plain)
            EXPECT_LE(disk.sampleBytes - std::min(disk.sampleBytes, readBytes), kCheckpointBytes + kInFlightBytes);
        else
            EXPECT_LE(lostFrames, framesPerSecond * kCheckpointSeconds * kRateMargin);

        if (!c.plain) {
            // Wine's AVIFile: it finds no idx1 in an unfinished first RIFF
            // and walks its movi list, which the checkpoint closed around
            // whole samples.
            ScopedAviFile file;
            ScopedAviStream stream;
            ASSERT_EQ(AVIFileOpenW(file.put(), output.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
            ASSERT_EQ(AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0), AVIERR_OK);
            EXPECT_EQ(AVIStreamLength(stream.get()), long(left.video.size()));
            stream.reset();
            file.reset();
            withVideo += left.video.empty() ? 0 : 1;
            if (!left.video.empty() && codecReads < c.codecReads) {
                ++codecReads;
                TAviFrames read(output);
                ASSERT_TRUE(read.Opened());
                const long last = long(left.video.size()) - 1;
                for (long f : {0L, last / 2, last}) {
                    BITMAPINFOHEADER header{};
                    std::string bits;
                    ASSERT_TRUE(read.Get(f, header, bits)) << "frame " << f;
                    ASSERT_EQ(header.biBitCount, 24);
                    // Bottom-up rows with no padding at this width.
                    const std::string picture = PatternPicture(f, c.width, c.height);
                    const size_t row = size_t(c.width) * 3;
                    std::string shown;
                    for (int y = c.height - 1; y >= 0; --y)
                        shown += bits.substr(size_t(y) * row, row);
                    EXPECT_TRUE(shown == picture) << "frame " << f << " through the codec";
                }
            }
        }
    }
    // How many kills come after the first picture depends on the machine's
    // load (the moments are spread over the complete run's time); each such
    // file, up to codecReads of them, was decoded through the codec.
    if (c.codecReads > 0) {
        EXPECT_GE(withVideo, 1) << "no kill left a picture to decode";
        EXPECT_EQ(codecReads, std::min(c.codecReads, withVideo));
    }
    if (c.openDml)
        EXPECT_GE(killsPastTheFirstRiff, 1) << "no kill came after the first GiB";
}

} // namespace tarnix::test

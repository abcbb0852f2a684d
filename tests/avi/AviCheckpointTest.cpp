// The writer's checkpoints at the writer's level, with RIFFs made small
// (the writer's RiffLimit) so that the OpenDML form comes after a few
// megabytes: the file as a kill would leave it after any write reads in
// ffprobe and ffmpeg up to its last checkpoint, and the finished file is
// the same, byte for byte, with checkpoints and without.
#include "AviReader.h"
#include "ExportTestSupport.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"

#include <tarnix/AviFileHandles.h>

#include <gtest/gtest.h>

#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr int kW = 64, kH = 48;  // 9216-byte pictures
constexpr uint32_t kPictureBytes = kW * 3 * kH;
constexpr uint32_t kAudioChunk = 1470;  // sample frames of 4 bytes beside each picture
constexpr int kFrames = 900;            // 8.3 MB of pictures, 5.3 MB of audio

std::string Picture(int frame)
{
    std::string p(kPictureBytes, '\0');
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = char(frame * 37 + i * 11 + (i >> 8));
    return p;
}

std::string Audio(int chunk)
{
    std::string a(kAudioChunk * 4, '\0');
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = char(chunk * 13 + i * 7);
    return a;
}

// A sink in memory that can hand out the file as it is at any moment:
// every write lands in the image, in the order the writer makes them.
class ImageSink : public IAviSink {
public:
    explicit ImageSink(std::string& image, std::function<void(size_t writes)> after)
        : image_(image), after_(std::move(after))
    {
    }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        if (offset + size > image_.size())
            image_.resize(size_t(offset + size), '\0');
        std::memcpy(image_.data() + offset, data, size);
        after_(++writes_);
        return true;
    }
    bool Truncate(uint64_t size) override
    {
        image_.resize(size_t(size), '\0');
        return true;
    }
    bool Close() override { return true; }

private:
    std::string& image_;
    std::function<void(size_t)> after_;
    size_t writes_ = 0;
};

TAviStreamInfo VideoInfo()
{
    TAviStreamInfo i;
    i.fccType = avi::kStreamVideo;
    i.dwScale = 1;
    i.dwRate = 25;
    i.dwSuggestedBufferSize = kPictureBytes;
    i.rcFrame = {0, 0, kW, kH};
    return i;
}

TAviStreamInfo AudioInfo()
{
    TAviStreamInfo i;
    i.fccType = avi::kStreamAudio;
    i.dwScale = 4;
    i.dwRate = 4 * 44100;
    return i;
}

// Writes the pictures and audio chunks, one after the other, through
// `sink` with `options`.
void WriteMovie(std::unique_ptr<IAviSink> sink, const TAviFileOptions& options)
{
    TAviFile avi(std::move(sink), options);
    TAviStream& v = avi.CreateStream(VideoInfo());
    uint8_t bih[40] = {40};
    const int32_t w = kW, h = kH;
    std::memcpy(bih + 4, &w, 4);
    std::memcpy(bih + 8, &h, 4);
    bih[12] = 1;
    bih[14] = 24;
    std::memcpy(bih + 20, &kPictureBytes, 4);
    v.SetFormat(0, bih, 40);
    TAviStream& a = avi.CreateStream(AudioInfo());
    const uint8_t wfx[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    a.SetFormat(0, wfx, 18);
    for (int f = 0; f < kFrames; ++f) {
        const std::string p = Picture(f);
        v.Write(f, 1, p.data(), kPictureBytes, avi::kAviifKeyframe);
        const std::string s = Audio(f);
        a.Write(int32_t(f * kAudioChunk), int32_t(kAudioChunk), s.data(), uint32_t(s.size()), 0);
    }
    avi.Close();
}

// The file as it is after each of the writes `moments` (in order) of
// WriteMovie with `options`.
std::vector<std::pair<size_t, std::string>> Snapshots(const std::vector<size_t>& moments, const TAviFileOptions& options)
{
    std::vector<std::pair<size_t, std::string>> snapshots;
    std::string image;
    size_t next = 0;
    WriteMovie(std::make_unique<ImageSink>(image,
                                           [&](size_t n) {
                                               while (next < moments.size() && moments[next] == n) {
                                                   snapshots.emplace_back(n, image);
                                                   ++next;
                                               }
                                           }),
               options);
    return snapshots;
}

// RIFFs of 2 MiB: seven of them. A checkpoint every 256 KiB of samples.
TAviFileOptions SmallRiffs(uint64_t checkpointBytes)
{
    TAviFileOptions o;
    o.CheckpointMs = 0;
    o.CheckpointBytes = checkpointBytes;
    o.RiffLimit = uint64_t(2) << 20;
    return o;
}

} // namespace

TEST(AviCheckpoint, FinishedFileIsTheSameWithAndWithoutCheckpoints)
{
    struct Case {
        const char* what;
        TAviFileOptions options;
    } cases[] = {
        {"default checkpoints, one RIFF", TAviFileOptions{}},
        {"a checkpoint after every sample, small RIFFs", SmallRiffs(1)},
        {"every 256 KiB, small RIFFs", SmallRiffs(256 << 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAviFileOptions none = c.options;
        none.CheckpointMs = 0;
        none.CheckpointBytes = 0;
        std::string with, without;
        WriteMovie(std::make_unique<ImageSink>(with, [](size_t) {}), c.options);
        WriteMovie(std::make_unique<ImageSink>(without, [](size_t) {}), none);
        EXPECT_EQ(with.size(), without.size());
        EXPECT_TRUE(with == without) << "the finished files differ";
    }
}

// The file after 24 writes drawn with a fixed seed: ffmpeg reads a prefix
// of the frames and audio of the finished file, the header's count is the
// frames it reads, and at most a checkpoint's worth of the samples written
// is missing. Some moments lie in the OpenDML part.
TEST(AviCheckpoint, FileAfterAnyWriteReadsUpToItsLastCheckpoint)
{
    constexpr uint64_t kCheckpointBytes = 256 << 10;
    constexpr size_t kMoments = 24;
    TempDir dir;
    std::string finished;
    size_t totalWrites = 0;
    WriteMovie(std::make_unique<ImageSink>(finished, [&](size_t n) { totalWrites = n; }), SmallRiffs(kCheckpointBytes));
    const std::wstring finishedPath = dir.File(L"finished.avi");
    WriteFileBytes(finishedPath, finished);
    const FrameCrcs allVideo = FrameCrc(finishedPath, "0:v", false);
    const FrameCrcs allAudio = FrameCrc(finishedPath, "0:a", true);
    ASSERT_TRUE(allVideo.ok && allAudio.ok) << allVideo.warnings << allAudio.warnings;
    ASSERT_EQ(allVideo.crcs.size(), size_t(kFrames));

    std::mt19937 random(20261225);
    std::uniform_int_distribution<size_t> moment(1, totalWrites - 1);
    std::vector<size_t> moments;
    for (size_t i = 0; i < kMoments; ++i)
        moments.push_back(moment(random));
    std::sort(moments.begin(), moments.end());

    const auto snapshots = Snapshots(moments, SmallRiffs(kCheckpointBytes));
    ASSERT_EQ(snapshots.size(), kMoments);
    bool sawOpenDml = false;
    for (const auto& [writes, bytes] : snapshots) {
        SCOPED_TRACE(testing::Message() << "after write " << writes << " of " << totalWrites);
        const std::wstring path = dir.File(L"moment.avi");
        WriteFileBytes(path, bytes);
        const FrameCrcs video = FrameCrc(path, "0:v", false);
        const FrameCrcs audio = FrameCrc(path, "0:a", true);
        ASSERT_TRUE(video.ok) << video.warnings;
        EXPECT_EQ(IndexWarnings(video.warnings), "");
        EXPECT_TRUE(std::equal(video.crcs.begin(), video.crcs.end(), allVideo.crcs.begin()));
        EXPECT_TRUE(std::equal(audio.crcs.begin(), audio.crcs.end(), allAudio.crcs.begin()));
        ProbeResult probe = Ffprobe(path, "-select_streams v");
        ASSERT_TRUE(probe.ok) << probe.warnings;
        EXPECT_EQ(probe.streams.at(0)["nb_frames"], std::to_string(video.crcs.size()));
        sawOpenDml = sawOpenDml || bytes.find("AVIX") != std::string::npos;

        // The pictures that lie whole in the moment's file, walked chunk by
        // chunk as the writer lays them out.
        uint64_t written = 0;
        for (size_t at = 12; at + 12 <= bytes.size();) {
            const std::string id = bytes.substr(at, 4);
            uint32_t size = 0;
            std::memcpy(&size, bytes.data() + at + 4, 4);
            if (id == "RIFF" || (id == "LIST" && bytes.compare(at + 8, 4, "movi") == 0)) {
                at += 12;
                continue;
            }
            const bool known = id == "LIST" || id == "JUNK" || id == "idx1" || id.compare(0, 2, "ix") == 0 ||
                               id == "01wb";
            if ((!known && id != "00db") || at + 8 + size > bytes.size())
                break;
            if (id == "00db") {
                if (bytes.compare(at + 8, size, Picture(int(written))) != 0)
                    break;
                ++written;
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_GE(written, video.crcs.size());
        const uint64_t readBytes = video.crcs.size() * kPictureBytes;
        const uint64_t lostBytes = written * kPictureBytes - std::min(written * kPictureBytes, readBytes);
        // Pictures are about two thirds of the samples' bytes.
        EXPECT_LE(lostBytes, kCheckpointBytes + kPictureBytes + (1u << 20)) << written << " pictures written";
    }
    EXPECT_TRUE(sawOpenDml);
}

// A file of one RIFF after each of the writes that close it (the last
// samples, the idx1, the sizes, the header) and a few before: Wine's
// AVIFile, which knows no OpenDML index and takes idx1 or walks the movi
// list, reads only the samples written, each exactly; ffmpeg, which goes by
// the interim index, reads a prefix of the finished file's frames.
TEST(AviCheckpoint, FileWhileItClosesReadsInAviFile)
{
    constexpr size_t kClosingWrites = 8;
    TAviFileOptions options;
    options.CheckpointMs = 0;
    options.CheckpointBytes = 1 << 20;
    size_t totalWrites = 0;
    std::string finished;
    WriteMovie(std::make_unique<ImageSink>(finished, [&](size_t n) { totalWrites = n; }), options);
    ASSERT_GT(totalWrites, 2 * kClosingWrites);
    std::vector<size_t> moments;
    for (size_t n = totalWrites - kClosingWrites; n <= totalWrites; ++n)
        moments.push_back(n);
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> moment(1, totalWrites - kClosingWrites - 1);
    for (int i = 0; i < 4; ++i)
        moments.push_back(moment(random));
    std::sort(moments.begin(), moments.end());
    const auto snapshots = Snapshots(moments, options);
    ASSERT_EQ(snapshots.size(), moments.size());

    AVIFileInit();
    TempDir dir;
    for (const auto& [writes, bytes] : snapshots) {
        SCOPED_TRACE(testing::Message() << "after write " << writes << " of " << totalWrites);
        const std::wstring path = dir.File(L"moment.avi");
        WriteFileBytes(path, bytes);
        const FrameCrcs video = FrameCrc(path, "0:v", true);
        ASSERT_TRUE(video.ok) << video.warnings;
        for (size_t f = 0; f < video.crcs.size(); ++f) {
            const std::string p = Picture(int(f));
            ASSERT_EQ(video.crcs[f], Adler32(reinterpret_cast<const uint8_t*>(p.data()), p.size(), 0)) << f;
        }
        long length = 0;
        {
            ScopedAviFile file;
            ScopedAviStream stream;
            ASSERT_EQ(AVIFileOpenW(file.put(), path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr), AVIERR_OK);
            ASSERT_EQ(AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0), AVIERR_OK);
            length = AVIStreamLength(stream.get());
            EXPECT_GE(length, long(video.crcs.size()));
            std::string sample(kPictureBytes, '\0');
            for (long f = 0; f < length; ++f) {
                LONG bytesRead = 0, samplesRead = 0;
                ASSERT_EQ(AVIStreamRead(stream.get(), f, 1, sample.data(), LONG(sample.size()), &bytesRead,
                                        &samplesRead),
                          AVIERR_OK)
                    << "frame " << f;
                ASSERT_EQ(bytesRead, LONG(kPictureBytes)) << "frame " << f;
                ASSERT_TRUE(sample == Picture(int(f))) << "frame " << f << " differs";
            }
        }
        if (writes == totalWrites) {
            EXPECT_EQ(length, kFrames);
            EXPECT_EQ(video.crcs.size(), size_t(kFrames));
        }
    }
    AVIFileExit();
}

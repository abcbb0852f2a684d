// The AVI writer on its own: what it puts into the file, as real readers
// (ffprobe, ffmpeg) and a byte-level walk of the RIFF structure see it.
#include "AviReader.h"
#include "ExportMessages.h"
#include "ExportTestSupport.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"

#include <tarnix/Error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr uint32_t kKey = avi::kAviifKeyframe;

std::vector<uint8_t> BitmapHeader(int width, int height, uint32_t compression)
{
    std::vector<uint8_t> b(40, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = 24;
    put32(16, compression);
    put32(20, uint32_t(((width * 3 + 3) & ~3) * height));
    return b;
}

std::vector<uint8_t> WaveHeader(unsigned channels, unsigned rate, unsigned bits)
{
    std::vector<uint8_t> w(18, 0);
    const uint16_t align = uint16_t(channels * bits / 8);
    const uint32_t avg = align * rate;
    w[0] = 1;
    w[2] = uint8_t(channels);
    std::memcpy(&w[4], &rate, 4);
    std::memcpy(&w[8], &avg, 4);
    std::memcpy(&w[12], &align, 2);
    w[14] = uint8_t(bits);
    return w;
}

TAviStreamInfo VideoInfo(int width, int height, uint32_t suggested)
{
    TAviStreamInfo i;
    i.fccType = avi::kStreamVideo;
    i.dwScale = 1001;
    i.dwRate = 30000;
    i.dwSuggestedBufferSize = suggested;
    i.rcFrame = {0, 0, width, height};
    return i;
}

TAviStreamInfo AudioInfo(unsigned channels, unsigned rate, unsigned bits)
{
    TAviStreamInfo i;
    i.fccType = avi::kStreamAudio;
    i.dwScale = channels * bits / 8;
    i.dwRate = i.dwScale * rate;
    return i;
}

// A bottom-up picture whose every byte tells frame, row and column.
std::string StoredPicture(int frame, int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    std::string p(size_t(stride) * height, '\0');
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < stride; ++i)
            p[size_t(row) * stride + i] = char(i < width * 3 ? (frame * 31 + row * 7 + i) : 0xEE);
    return p;
}

// What a reader decodes from StoredPicture: top row first, no padding.
std::string ShownPicture(int frame, int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    const std::string stored = StoredPicture(frame, width, height);
    std::string out;
    for (int y = 0; y < height; ++y)
        out += stored.substr(size_t(height - 1 - y) * stride, size_t(width) * 3);
    return out;
}

std::string AudioBytes(size_t start, size_t count, unsigned blockAlign)
{
    std::string a(count * blockAlign, '\0');
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = char((start * blockAlign + i) * 13 + 5);
    return a;
}

// A sink in memory that takes at most `capacity` bytes: a full disk.
class LimitedSink : public IAviSink {
public:
    LimitedSink(std::string& bytes, uint64_t capacity) : bytes_(bytes), capacity_(capacity) {}
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        if (offset > bytes_.size())
            bytes_.resize(size_t(offset));
        const size_t room = offset < capacity_ ? size_t(capacity_ - offset) : 0;
        const size_t n = std::min(size, room);
        if (offset + n > bytes_.size())
            bytes_.resize(size_t(offset + n));
        std::memcpy(bytes_.data() + offset, data, n);
        return n == size;
    }
    bool Truncate(uint64_t size) override
    {
        bytes_.resize(size_t(size));
        return true;
    }
    bool Close() override { return true; }

private:
    std::string& bytes_;
    uint64_t capacity_;
};

} // namespace

TEST(AviFile, VideoAndAudioDecodeExactlyInFfmpeg)
{
    TempDir dir;
    const std::wstring path = dir.File(L"out.avi");
    constexpr int kW = 33, kH = 17, kFrames = 7;  // rows of 99 bytes padded to 100
    const size_t chunks[] = {1000, 37, 4000};
    {
        TAviFile avi(std::make_unique<TFileSink>(path));
        TAviStream& v = avi.CreateStream(VideoInfo(kW, kH, 0));
        const auto bih = BitmapHeader(kW, kH, 0);
        v.SetFormat(0, bih.data(), 40);
        TAviStream& a = avi.CreateStream(AudioInfo(2, 44100, 16));
        const auto wfx = WaveHeader(2, 44100, 16);
        a.SetFormat(0, wfx.data(), 18);
        for (int f = 0; f < kFrames; ++f) {
            const std::string p = StoredPicture(f, kW, kH);
            v.Write(f, 1, p.data(), uint32_t(p.size()), kKey);
        }
        size_t pos = 0;
        for (size_t n : chunks) {
            const std::string s = AudioBytes(pos, n, 4);
            a.Write(int32_t(pos), int32_t(n), s.data(), uint32_t(s.size()), 0);
            pos += n;
        }
        avi.Close();
    }

    ProbeResult probe = Ffprobe(path, "-count_frames");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(probe.streams[0]["width"], "33");
    EXPECT_EQ(probe.streams[0]["height"], "17");
    EXPECT_EQ(probe.streams[0]["r_frame_rate"], "30000/1001");
    EXPECT_EQ(probe.streams[0]["nb_read_frames"], "7");
    EXPECT_EQ(probe.streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(probe.streams[1]["sample_rate"], "44100");
    EXPECT_EQ(probe.streams[1]["channels"], "2");

    Decoded video = DecodeVideo(path);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_EQ(IndexWarnings(video.warnings), "");
    std::string expected;
    for (int f = 0; f < kFrames; ++f)
        expected += ShownPicture(f, kW, kH);
    EXPECT_TRUE(video.bytes == expected) << "decoded pictures differ";

    Decoded audio = DecodeAudio(path);
    ASSERT_TRUE(audio.ok) << audio.warnings;
    EXPECT_EQ(IndexWarnings(audio.warnings), "");
    EXPECT_TRUE(audio.bytes == AudioBytes(0, 5037, 4)) << "decoded samples differ";
}

TEST(AviFile, HeadersHoldWhatAviFileWouldWrite)
{
    TempDir dir;
    const std::wstring path = dir.File(L"out.avi");
    {
        TAviFile avi(std::make_unique<TFileSink>(path));
        // Reference-like video: compressed, so its chunks are "00dc"; a
        // suggested buffer smaller than the samples grows.
        TAviStreamInfo vi = VideoInfo(64, 48, 16);
        vi.fccHandler = MakeFourCC("TRNX");
        TAviStream& v = avi.CreateStream(vi);
        const auto bih = BitmapHeader(64, 48, MakeFourCC("trnx"));
        v.SetFormat(0, bih.data(), 40);
        TAviStream& a = avi.CreateStream(AudioInfo(3, 8000, 16));  // block align 6
        const auto wfx = WaveHeader(3, 8000, 16);
        a.SetFormat(0, wfx.data(), 18);
        EXPECT_EQ(a.Info().dwSampleSize, 6u);
        const std::string odd(41, 'x');  // odd sizes get a pad byte
        v.Write(0, 1, odd.data(), 41, kKey);
        v.Write(1, 1, odd.data(), 23, kKey);
        const std::string s = AudioBytes(0, 100, 6);
        a.Write(0, 100, s.data(), 600, 0);
        a.Write(100, 10, s.data(), 60, 0);
        avi.Close();
    }

    AviReader r(path);
    ASSERT_EQ(r.riffs.size(), 1u);
    EXPECT_EQ(r.riffs[0].id, "AVI ");
    EXPECT_EQ(r.riffs[0].offset + 8 + r.riffs[0].size, r.FileSize());
    EXPECT_FALSE(r.hasOdml);  // small files stay plain AVI 1.0
    ASSERT_EQ(r.avih.size(), 14u);
    EXPECT_EQ(r.avih[0], 33367u);           // dwMicroSecPerFrame of 30000/1001
    EXPECT_EQ(r.avih[3], avi::kAvifHasIndex);
    EXPECT_EQ(r.avih[4], 2u);               // dwTotalFrames
    EXPECT_EQ(r.avih[6], 2u);               // dwStreams
    EXPECT_EQ(r.avih[8], 64u);
    EXPECT_EQ(r.avih[9], 48u);

    ASSERT_EQ(r.streams.size(), 2u);
    const AviStreamHeader& v = r.streams[0];
    EXPECT_EQ(v.fccType, "vids");
    EXPECT_EQ(v.fccHandler, "TRNX");
    EXPECT_EQ(v.dwScale, 1001u);
    EXPECT_EQ(v.dwRate, 30000u);
    EXPECT_EQ(v.dwLength, 2u);
    EXPECT_EQ(v.dwSuggestedBufferSize, 41u);
    EXPECT_EQ(v.dwSampleSize, 0u);
    EXPECT_EQ(v.dwQuality, 0u);
    EXPECT_EQ(v.right, 64);
    EXPECT_EQ(v.bottom, 48);
    EXPECT_EQ(v.format, BitmapHeader(64, 48, MakeFourCC("trnx")));
    const AviStreamHeader& a = r.streams[1];
    EXPECT_EQ(a.fccType, "auds");
    EXPECT_EQ(a.fccHandler, std::string(4, '\0'));
    EXPECT_EQ(a.dwScale, 6u);
    EXPECT_EQ(a.dwRate, 48000u);
    EXPECT_EQ(a.dwSampleSize, 6u);
    EXPECT_EQ(a.dwLength, 110u);                // sample frames, not chunks
    EXPECT_EQ(a.dwSuggestedBufferSize, 600u);   // grew from 0 to the largest chunk
    EXPECT_EQ(a.format, WaveHeader(3, 8000, 16));

    // The chunks in the order written, and idx1 pointing at each of them
    // with the key-frame flag on video only.
    ASSERT_EQ(r.moviChunks.size(), 4u);
    const char* ids[] = {"00dc", "00dc", "01wb", "01wb"};
    const uint32_t sizes[] = {41, 23, 600, 60};
    const uint32_t flags[] = {kKey, kKey, 0, 0};
    ASSERT_EQ(r.idx1.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.moviChunks[i].id, ids[i]);
        EXPECT_EQ(r.moviChunks[i].size, sizes[i]);
        EXPECT_EQ(r.idx1[i].id, ids[i]);
        EXPECT_EQ(r.idx1[i].flags, flags[i]);
        EXPECT_EQ(r.idx1[i].size, sizes[i]);
        EXPECT_EQ(r.firstMoviFourcc + r.idx1[i].offset, r.moviChunks[i].offset);
    }
    EXPECT_EQ(r.Data(r.moviChunks[1]), std::string(23, 'x'));

    ProbeResult probe = Ffprobe(path);
    EXPECT_TRUE(probe.ok) << probe.warnings;
}

TEST(AviFile, EmptyStreamsAndNoStreams)
{
    TempDir dir;
    {
        TAviFile avi(std::make_unique<TFileSink>(dir.File(L"empty.avi")));
        TAviStream& v = avi.CreateStream(VideoInfo(16, 16, 768));
        const auto bih = BitmapHeader(16, 16, 0);
        v.SetFormat(0, bih.data(), 40);
        avi.Close();
    }
    AviReader r(dir.File(L"empty.avi"));
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].dwLength, 0u);
    EXPECT_TRUE(r.moviChunks.empty());
    ProbeResult probe = Ffprobe(dir.File(L"empty.avi"));
    EXPECT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0]["codec_type"], "video");
}

TEST(AviFile, MisuseFailsWithTheWritersMessages)
{
    TempDir dir;
    TAviFile avi(std::make_unique<TFileSink>(dir.File(L"out.avi")));
    TAviStream& v = avi.CreateStream(VideoInfo(4, 4, 0));
    const auto bih = BitmapHeader(4, 4, 0);
    v.SetFormat(0, bih.data(), 40);
    TAviStream& a = avi.CreateStream(AudioInfo(1, 8000, 16));
    const auto wfx = WaveHeader(1, 8000, 16);
    a.SetFormat(0, wfx.data(), 18);
    const std::string data(48, 'p');
    v.Write(0, 1, data.data(), 48, kKey);

    auto message = [](auto&& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.Message();
        }
        return std::wstring(L"(no error)");
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        const wchar_t* message;
    } cases[] = {
        {"stream after data", [&] { avi.CreateStream(VideoInfo(4, 4, 0)); }, kCannotCreateAviFile},
        {"format after data", [&] { v.SetFormat(0, bih.data(), 40); }, kCannotCreateAviFile},
        {"gap in video", [&] { v.Write(5, 1, data.data(), 48, kKey); }, kCannotWriteAviFile},
        {"overwrite", [&] { v.Write(0, 1, data.data(), 48, kKey); }, kCannotWriteAviFile},
        {"two frames in one chunk", [&] { v.Write(1, 2, data.data(), 48, kKey); }, kCannotWriteAviFile},
        {"audio bytes not whole blocks", [&] { a.Write(0, 3, data.data(), 5, 0); }, kCannotWriteAviFile},
        {"negative start", [&] { a.Write(-1, 1, data.data(), 2, 0); }, kCannotWriteAviFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message(c.call), c.message) << c.what;

    // None of that harmed the file.
    v.Write(1, 1, data.data(), 48, kKey);
    a.Write(0, 24, data.data(), 48, 0);
    avi.Close();
    AviReader r(dir.File(L"out.avi"));
    EXPECT_EQ(r.streams[0].dwLength, 2u);
    EXPECT_EQ(r.streams[1].dwLength, 24u);
    EXPECT_EQ(r.idx1.size(), 3u);
}

// A full disk at different points: the write or the close fails with
// "Cannot Write AVI File", and what is left is a complete AVI file that
// holds every frame that reached the disk whole, exactly.
TEST(AviFile, FullDiskLeavesReadableFileWithWholeFrames)
{
    constexpr int kW = 64, kH = 48, kFrames = 300;  // 9216-byte frames, 2.7 MB
    const uint64_t capacities[] = {
        2'500'000,             // the last flush fails partly
        (1u << 20) + 3000,     // the second flush fails; after the cut the index fits
        1'046'932 + 1000,      // the same, but the index does not fit: closed without idx1
        2'773'000,             // all samples fit (they end at 2'771'820), the index does not
        3'000'000,             // everything fits
    };
    for (uint64_t capacity : capacities) {
        SCOPED_TRACE(capacity);
        std::string bytes;
        bool writeFailed = false, closeFailed = false;
        {
            TAviFile avi(std::make_unique<LimitedSink>(bytes, capacity));
            TAviStream& v = avi.CreateStream(VideoInfo(kW, kH, 0));
            const auto bih = BitmapHeader(kW, kH, 0);
            v.SetFormat(0, bih.data(), 40);
            try {
                for (int f = 0; f < kFrames; ++f) {
                    const std::string p = StoredPicture(f, kW, kH);
                    v.Write(f, 1, p.data(), uint32_t(p.size()), kKey);
                }
            } catch (const Error& e) {
                EXPECT_EQ(e.Message(), kCannotWriteAviFile);
                writeFailed = true;
            }
            try {
                avi.Close();
            } catch (const Error& e) {
                EXPECT_EQ(e.Message(), kCannotWriteAviFile);
                closeFailed = true;
            }
        }
        EXPECT_EQ(writeFailed || closeFailed, capacity < 2'776'636);  // where the complete file ends
        EXPECT_LE(bytes.size(), capacity);

        TempDir dir;
        const std::wstring path = dir.File(L"left.avi");
        WriteFileBytes(path, bytes);
        AviReader r(path);
        ASSERT_EQ(r.riffs.size(), 1u);
        EXPECT_EQ(r.riffs[0].offset + 8 + r.riffs[0].size, r.FileSize());
        const uint32_t frames = r.streams.at(0).dwLength;
        EXPECT_EQ(r.Samples("00db").size(), frames);
        EXPECT_GT(frames, 100u);
        // The first buffer of 1 MiB held 113 whole frames; the cut keeps them.
        EXPECT_EQ(r.avih[3] & avi::kAvifHasIndex, capacity == 1'047'932 ? 0u : avi::kAvifHasIndex);
        EXPECT_EQ(r.idx1.size(), r.avih[3] & avi::kAvifHasIndex ? frames : 0u);

        Decoded video = DecodeVideo(path);
        ASSERT_TRUE(video.ok) << video.warnings;
        EXPECT_EQ(IndexWarnings(video.warnings), "");
        std::string expected;
        for (uint32_t f = 0; f < frames; ++f)
            expected += ShownPicture(int(f), kW, kH);
        EXPECT_TRUE(video.bytes == expected) << "decoded " << video.bytes.size() << " bytes, expected "
                                             << expected.size();
    }
}

#include "OpenDmlCheck.h"

#include "AviReader.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

namespace tarnix::test {

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr uint32_t kRate = 25;
constexpr uint32_t kSampleRate = 48000;
constexpr uint64_t kRiffLimit = uint64_t(1) << 30;

// Every entry of a stream's standard indexes points at a chunk of that
// stream with that size, and together they list the stream's chunks in
// order.
void CheckStandardIndexes(const AviReader& r, const AviStreamHeader& s, const std::string& chunkId)
{
    const std::vector<AviChunk> chunks = r.Samples(chunkId);
    size_t next = 0;
    uint64_t duration = 0;
    for (const auto& super : s.superIndex) {
        const std::string ix = r.Read(super.offset, super.size);
        ASSERT_EQ(ix.substr(0, 2), "ix");
        EXPECT_EQ(LeU16(ix, 8), 2u);       // wLongsPerEntry
        EXPECT_EQ(uint8_t(ix[11]), 1u);    // AVI_INDEX_OF_CHUNKS
        EXPECT_EQ(ix.substr(16, 4), chunkId);
        const uint32_t n = LeU32(ix, 12);
        const uint64_t base = LeU64(ix, 20);
        ASSERT_EQ(super.size, 32 + 8 * n);
        for (uint32_t i = 0; i < n; ++i, ++next) {
            ASSERT_LT(next, chunks.size());
            const uint32_t offset = LeU32(ix, 32 + 8 * i);
            const uint32_t size = LeU32(ix, 36 + 8 * i);
            EXPECT_EQ(base + offset - 8, chunks[next].offset) << chunkId << " entry " << next;
            EXPECT_EQ(size & 0x7FFFFFFF, chunks[next].size);
            EXPECT_EQ(size & 0x80000000u, chunkId.substr(2) == "db" ? 0u : 0x80000000u);  // key frames
        }
        duration += super.duration;
    }
    EXPECT_EQ(next, chunks.size()) << chunkId;
    EXPECT_EQ(duration, s.dwLength) << chunkId;
}

} // namespace

void ExportAndCheckOpenDml(ExportJobFixture& f, int64_t frames)
{
    testpattern::Pattern pattern = ExportJobFixture::Video(kWidth, kHeight, frames, kRate);
    const int64_t samples = frames * kSampleRate / kRate;
    ExportJobFixture::AddAudio(pattern, kSampleRate, 2, 16, samples);
    const TConvertJobItem job = f.Job(f.Source(pattern), true, true, false);
    ASSERT_EQ(f.Run(job), L"");
    f.ExpectReleased(job.Output);

    AviReader r(job.Output);
    const uint64_t frameBytes = uint64_t(kWidth) * 3 * kHeight;
    EXPECT_GT(r.FileSize(), uint64_t(frames) * frameBytes);
    ASSERT_GE(r.riffs.size(), 2u);
    EXPECT_EQ(r.riffs[0].id, "AVI ");
    for (size_t i = 1; i < r.riffs.size(); ++i)
        EXPECT_EQ(r.riffs[i].id, "AVIX") << i;
    for (const AviChunk& riff : r.riffs)
        EXPECT_LE(riff.size + 8ull, kRiffLimit);
    EXPECT_EQ(r.riffs.back().offset + 8 + r.riffs.back().size, r.FileSize());

    // OpenDML: dmlh holds all frames, avih those of the first RIFF, which
    // idx1 lists for AVI 1.0 readers.
    ASSERT_TRUE(r.hasOdml);
    EXPECT_EQ(r.odmlTotalFrames, uint32_t(frames));
    uint32_t firstRiffFrames = 0;
    for (const AviChunk& c : r.Samples("00db"))
        firstRiffFrames += c.offset < r.riffs[0].size ? 1 : 0;
    EXPECT_EQ(r.avih.at(4), firstRiffFrames);
    uint32_t idx1Frames = 0;
    for (const AviLegacyEntry& e : r.idx1) {
        EXPECT_EQ(e.id, "00db");
        EXPECT_LT(r.firstMoviFourcc + e.offset, r.riffs[0].size);
        ++idx1Frames;
    }
    EXPECT_EQ(idx1Frames, firstRiffFrames);
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_EQ(r.streams[0].superIndexId, "indx");
    EXPECT_EQ(r.streams[0].dwLength, uint32_t(frames));
    EXPECT_EQ(r.streams[1].dwLength, uint32_t(samples));
    CheckStandardIndexes(r, r.streams[0], "00db");
    CheckStandardIndexes(r, r.streams[1], "01wb");

    // Frames of 6 MB: the probe reads more than its default 5 MB to see two.
    ProbeResult probe = Ffprobe(job.Output, "-probesize 64M");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");

    // Every frame, in order, decoded.
    FrameCrcs crcs = FrameCrc(job.Output, "0:v", false, "-probesize 64M");
    ASSERT_TRUE(crcs.ok) << crcs.warnings;
    EXPECT_EQ(IndexWarnings(crcs.warnings), "");
    ASSERT_EQ(crcs.crcs.size(), size_t(frames));
    for (int64_t i = 0; i < frames; ++i) {
        const std::string picture = PatternPicture(i, kWidth, kHeight);
        EXPECT_EQ(crcs.crcs[size_t(i)], Adler32(reinterpret_cast<const uint8_t*>(picture.data()), picture.size(), 0))
            << "frame " << i;
    }

    Decoded audio = FfmpegOutput(job.Output, "-map 0:a -c copy -f data", "-probesize 64M");
    ASSERT_TRUE(audio.ok) << audio.warnings;
    EXPECT_EQ(IndexWarnings(audio.warnings), "");
    EXPECT_TRUE(audio.bytes == PatternSamples(0, samples, 2, 16)) << "samples differ";
}

} // namespace tarnix::test

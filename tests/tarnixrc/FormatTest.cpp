// The codec's format decisions, its output rows and its probe for reference
// AVIs, by tables. The probe reads AVI headers written by the converter's
// own AVI writer into memory.
#include "DecodeFormat.h"
#include "OutputRows.h"
#include "ReferenceAviProbe.h"

#include "export/ExportFormats.h"
#include "avi/IAviSink.h"
#include "avi/TAviFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tarnix::codec {
namespace {

TBitmapHeader Reference(int32_t width, int32_t height)
{
    TBitmapHeader h;
    h.Size = kBitmapHeaderBytes;
    h.Width = width;
    h.Height = height;
    h.Planes = 1;
    h.BitCount = 24;
    h.Compression = kReferenceCompression;
    h.SizeImage = 40;
    return h;
}

TBitmapHeader Rgb(int32_t width, int32_t height, uint16_t bits)
{
    TBitmapHeader h;
    h.Size = kBitmapHeaderBytes;
    h.Width = width;
    h.Height = height;
    h.Planes = 1;
    h.BitCount = bits;
    h.Compression = kCompressionRgb;
    return h;
}

TEST(DecodeFormat, FourCCsAreComparedWithoutCase)
{
    EXPECT_TRUE(SameFourCC(MakeFourCC("TRNX"), MakeFourCC("trnx")));
    EXPECT_TRUE(SameFourCC(MakeFourCC("tRnX"), MakeFourCC("TrNx")));
    EXPECT_FALSE(SameFourCC(MakeFourCC("trny"), MakeFourCC("trnx")));
    // Only ASCII letters fold: 0x20 apart is not "the same" elsewhere.
    EXPECT_FALSE(SameFourCC(0x00000001, 0x00000021));
}

TEST(DecodeFormat, Inputs)
{
    struct Case {
        const char* name;
        TBitmapHeader in;
        bool accepted;
    };
    auto with = [](TBitmapHeader h, auto change) {
        change(h);
        return h;
    };
    const Case cases[] = {
        {"the export's format", Reference(720, 480), true},
        {"upper-case compression", with(Reference(8, 8), [](auto& h) { h.Compression = MakeFourCC("TRNX"); }), true},
        {"odd size", Reference(321, 241), true},
        {"other compression", with(Reference(8, 8), [](auto& h) { h.Compression = MakeFourCC("MJPG"); }), false},
        {"uncompressed", with(Reference(8, 8), [](auto& h) { h.Compression = 0; }), false},
        {"32 bits", with(Reference(8, 8), [](auto& h) { h.BitCount = 32; }), false},
        {"short header", with(Reference(8, 8), [](auto& h) { h.Size = 12; }), false},
        {"zero width", Reference(0, 8), false},
        {"negative height", Reference(8, -8), false},
        {"largest 32-bit picture fits", Reference(16384, 32767), true},
        {"too large for a 32-bit buffer", Reference(16384, 32768), false},
        {"absurd", Reference(0x7FFFFFFF, 0x7FFFFFFF), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsReferenceInput(c.in), c.accepted) << c.name;
}

TEST(DecodeFormat, Outputs)
{
    const TBitmapHeader in = Reference(321, 241);
    struct Case {
        const char* name;
        TBitmapHeader out;
        bool accepted;
        uint16_t bits;
        bool topDown;
        uint32_t stride;
    };
    auto with = [](TBitmapHeader h, auto change) {
        change(h);
        return h;
    };
    const Case cases[] = {
        {"24 bottom-up", Rgb(321, 241, 24), true, 24, false, 964},
        {"24 top-down", Rgb(321, -241, 24), true, 24, true, 964},
        {"32 bottom-up", Rgb(321, 241, 32), true, 32, false, 1284},
        {"32 top-down", Rgb(321, -241, 32), true, 32, true, 1284},
        {"size given", with(Rgb(321, 241, 24), [](auto& h) { h.SizeImage = 964 * 241; }), true, 24, false, 964},
        {"size too small", with(Rgb(321, 241, 24), [](auto& h) { h.SizeImage = 964 * 241 - 1; }), false, 0, false, 0},
        {"16 bits", Rgb(321, 241, 16), false, 0, false, 0},
        {"8 bits", Rgb(321, 241, 8), false, 0, false, 0},
        {"bit fields", with(Rgb(321, 241, 32), [](auto& h) { h.Compression = 3; }), false, 0, false, 0},
        {"YUY2", with(Rgb(321, 241, 16), [](auto& h) { h.Compression = MakeFourCC("YUY2"); }), false, 0, false, 0},
        {"other width", Rgb(320, 241, 24), false, 0, false, 0},
        {"other height", Rgb(321, 240, 24), false, 0, false, 0},
        {"two planes", with(Rgb(321, 241, 24), [](auto& h) { h.Planes = 2; }), false, 0, false, 0},
        {"short header", with(Rgb(321, 241, 24), [](auto& h) { h.Size = 39; }), false, 0, false, 0},
    };
    for (const Case& c : cases) {
        const auto layout = OutputLayout(in, c.out);
        ASSERT_EQ(layout.has_value(), c.accepted) << c.name;
        if (!layout)
            continue;
        EXPECT_EQ(layout->BitCount, c.bits) << c.name;
        EXPECT_EQ(layout->TopDown, c.topDown) << c.name;
        EXPECT_EQ(layout->Stride, c.stride) << c.name;
        EXPECT_EQ(layout->Bytes, c.stride * 241) << c.name;
        EXPECT_EQ(layout->Height, 241) << c.name;
    }
    EXPECT_FALSE(OutputLayout(Reference(0, 1), Rgb(0, 1, 24)));

    const TBitmapHeader def = DefaultOutput(in);
    EXPECT_EQ(def.Size, 40u);
    EXPECT_EQ(def.Width, 321);
    EXPECT_EQ(def.Height, 241);
    EXPECT_EQ(def.BitCount, 24);
    EXPECT_EQ(def.Compression, kCompressionRgb);
    EXPECT_EQ(def.Planes, 1);
    EXPECT_EQ(def.SizeImage, 964u * 241u);
    // The default output has the size of the export's plain pictures.
    TRX_VideoFormat video{};
    video.Width = 321;
    video.Height = 241;
    EXPECT_EQ(def.SizeImage, PictureBytes32(video));
}

TEST(OutputRows, EveryFormFromABottomUpPicture)
{
    // A 3x2 picture, bottom row first in memory, rows 12 bytes apart with
    // padding bytes that are not 0 (a plug-in may write them).
    const int width = 3, height = 2;
    std::vector<uint8_t> picture(24);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i + 1);
    struct Case {
        uint16_t bits;
        bool topDown;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {24, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 0, 0, 0}},
        {24, true, {13, 14, 15, 16, 17, 18, 19, 20, 21, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {32, false, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 13, 14, 15, 0, 16, 17, 18, 0, 19, 20, 21, 0}},
        {32, true, {13, 14, 15, 0, 16, 17, 18, 0, 19, 20, 21, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        TOutputLayout layout;
        layout.Width = width;
        layout.Height = height;
        layout.BitCount = c.bits;
        layout.TopDown = c.topDown;
        layout.Stride = uint32_t(RgbStride(width, c.bits));
        layout.Bytes = layout.Stride * height;
        std::vector<uint8_t> out(layout.Bytes + 4, 0xEE);
        WriteOutputRows(picture.data(), 12, layout, out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + layout.Bytes), c.expected)
            << c.bits << (c.topDown ? " top-down" : " bottom-up");
        EXPECT_EQ(out[layout.Bytes], 0xEE) << "written past the picture";
    }
}

// The AVI writer's output, in memory.
class TMemorySink : public IAviSink {
public:
    explicit TMemorySink(std::string& bytes) : bytes_(bytes) {}
    bool WriteAt(uint64_t offset, const void* data, size_t size) override
    {
        if (bytes_.size() < offset + size)
            bytes_.resize(size_t(offset + size));
        std::memcpy(&bytes_[size_t(offset)], data, size);
        return true;
    }
    bool Truncate(uint64_t size) override
    {
        bytes_.resize(size_t(size));
        return true;
    }
    bool Close() override { return true; }

private:
    std::string& bytes_;
};

// An AVI as the export writes it: optionally an audio stream first, then
// video with the given handler and compression.
std::string WriteAvi(uint32_t handler, uint32_t compression, bool audioFirst)
{
    std::string bytes;
    TAviFile avi(std::make_unique<TMemorySink>(bytes));
    TRX_VideoFormat video{};
    video.Width = 16;
    video.Height = 8;
    video.Rate = 25;
    video.Scale = 1;
    if (audioFirst) {
        TRX_AudioFormat audio{};
        audio.Rate = 8000;
        audio.Scale = 1;
        audio.Channels = 1;
        audio.BitsPerSample = 8;
        auto& stream = avi.CreateStream(AudioStreamInfo(audio, 1));
        const auto format = WaveFormat(audio, 1);
        stream.SetFormat(0, format.data(), uint32_t(format.size()));
    }
    TAviStreamInfo info = VideoStreamInfo(video, true);
    info.fccHandler = handler;
    auto& stream = avi.CreateStream(info);
    const auto format = BitmapInfoHeader(video, compression);
    stream.SetFormat(0, format.data(), uint32_t(format.size()));
    const std::string sample(12, 'x');
    stream.Write(0, 1, sample.data(), uint32_t(sample.size()), avi::kAviifKeyframe);
    avi.Close();
    return bytes;
}

bool Probe(const std::string& bytes)
{
    return IsReferenceAvi(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ReferenceAviProbe, FindsTheReferenceStream)
{
    struct Case {
        const char* name;
        uint32_t handler, compression;
        bool audioFirst, reference;
    };
    const Case cases[] = {
        {"the export's reference stream", kReferenceHandler, kReferenceCompression, false, true},
        {"behind an audio stream", kReferenceHandler, kReferenceCompression, true, true},
        {"handler only", kReferenceHandler, MakeFourCC("MJPG"), false, true},
        {"compression only, in capitals", 0, MakeFourCC("TRNX"), false, true},
        {"plain pictures", 0, 0, false, false},
        {"another codec", MakeFourCC("MJPG"), MakeFourCC("MJPG"), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Probe(WriteAvi(c.handler, c.compression, c.audioFirst)), c.reference) << c.name;
}

TEST(ReferenceAviProbe, HostileHeadsReadNothingOutside)
{
    const std::string reference = WriteAvi(kReferenceHandler, kReferenceCompression, false);
    // Every cut of the head: the probe reads only what it was given (the
    // copies are exactly as long as the cut, so a sanitizer or the guard of
    // the codec's tests would see a read past it).
    for (size_t n = 0; n < 400; ++n) {
        const std::vector<uint8_t> head(reference.begin(), reference.begin() + std::min(n, reference.size()));
        IsReferenceAvi(head.data(), head.size());
    }
    // Sizes that point far past the end, and lists that say they are huge.
    std::string bad = reference.substr(0, 64);
    for (size_t at = 12; at + 8 <= bad.size(); at += 4) {
        std::string copy = bad;
        copy[at + 4] = copy[at + 5] = copy[at + 6] = copy[at + 7] = char(0xFF);
        EXPECT_FALSE(Probe(copy)) << at;
    }
    EXPECT_FALSE(Probe("RIFF"));
    EXPECT_FALSE(Probe(std::string("RIFF\0\0\0\0AVI ", 12)));
    EXPECT_FALSE(Probe(std::string("RIFX\0\0\0\0AVI LIST", 16)));
    EXPECT_FALSE(IsReferenceAvi(nullptr, 100));
}

// The export's AVI with `chunks` put between the RIFF header and the header
// list, and the RIFF size set to `riffSize` (0: the true one).
std::string WithChunksBefore(const std::string& avi, const std::string& chunks, uint32_t riffSize = 0)
{
    std::string bytes = avi;
    bytes.insert(12, chunks);
    const uint32_t size = riffSize ? riffSize : uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + size_t(i)] = char((size >> (8 * i)) & 0xFF);
    return bytes;
}

std::string Chunk(const char* id, size_t size)
{
    std::string chunk(id, 4);
    for (int i = 0; i < 4; ++i)
        chunk += char((size >> (8 * i)) & 0xFF);
    return chunk + std::string(size + (size & 1), '\0');
}

TEST(ReferenceAviProbe, TheHeaderListIsFoundBehindPaddingOfAnySize)
{
    const std::string reference = WriteAvi(kReferenceHandler, kReferenceCompression, false);
    const std::string plain = WriteAvi(0, 0, false);
    struct Case {
        const char* name;
        std::string chunks;
    };
    const Case cases[] = {
        {"70 KB of JUNK", Chunk("JUNK", 70 * 1024)},
        {"1 MB of JUNK in two chunks, one of odd size", Chunk("JUNK", 512 * 1024 + 1) + Chunk("JUNK", 512 * 1024)},
        {"an unknown list", Chunk("LIST", 4) + Chunk("INFO", 100)},
        {"a thousand small chunks", [] {
             std::string many;
             for (int i = 0; i < 1000; ++i)
                 many += Chunk("JUNK", 2);
             return many;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Probe(WithChunksBefore(reference, c.chunks)));
        EXPECT_FALSE(Probe(WithChunksBefore(plain, c.chunks)));
    }
    // A RIFF size that ends before the header list: the walk goes on to
    // the file's end.
    EXPECT_TRUE(Probe(WithChunksBefore(reference, Chunk("JUNK", 70 * 1024), 16)));
}

TEST(ReferenceAviProbe, ADamagedFileEndsTheWalkWithinItsLimit)
{
    const std::string reference = WriteAvi(kReferenceHandler, kReferenceCompression, false);
    // More chunks before the header list than the walk reads: undecided,
    // which the codec refuses, rather than a file slipping past unread.
    std::string many;
    for (int i = 0; i < kProbeChunkLimit + 10; ++i)
        many += Chunk("JUNK", 0);
    const std::string bytes = WithChunksBefore(reference, many);
    int reads = 0;
    const TReadAt read = [&](uint64_t offset, void* buffer, size_t n) -> size_t {
        ++reads;
        if (offset >= bytes.size())
            return 0;
        const size_t got = std::min(n, size_t(bytes.size() - offset));
        std::memcpy(buffer, bytes.data() + offset, got);
        return got;
    };
    EXPECT_EQ(ProbeReferenceAvi(read, bytes.size()), TProbeVerdict::Undecided);
    EXPECT_LE(reads, 2 * kProbeChunkLimit + 8);  // two reads for each chunk header, a few for the RIFF header
    // A file shorter than its chunks say, and sizes past the end: not a
    // reference AVI, read only inside the file.
    const TReadAt none = [](uint64_t, void*, size_t) -> size_t { return 0; };
    EXPECT_EQ(ProbeReferenceAvi(none, 1 << 30), TProbeVerdict::NotReference);
    reads = 0;
    const std::string cut = reference.substr(0, 40);
    const TReadAt inside = [&](uint64_t offset, void* buffer, size_t n) -> size_t {
        EXPECT_LE(offset + n, uint64_t(1) << 32);
        if (offset >= cut.size())
            return 0;
        const size_t got = std::min(n, size_t(cut.size() - offset));
        std::memcpy(buffer, cut.data() + offset, got);
        return got;
    };
    EXPECT_EQ(ProbeReferenceAvi(inside, uint64_t(1) << 32), TProbeVerdict::NotReference);
}

} // namespace
} // namespace tarnix::codec

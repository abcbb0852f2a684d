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

} // namespace
} // namespace tarnix::codec

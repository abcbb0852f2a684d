// An opened source: its stream descriptions and reads, through real plug-ins.
#include "pluginhost/ERXFileError.h"
#include "PluginFixtures.h"

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

uint16_t ControlWord()
{
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SetControlWord(uint16_t cw)
{
    asm volatile("fldcw %0" : : "m"(cw));
}

constexpr uint16_t kPowerOn = 0x037F;

struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16 * 3 * 8);
    TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, 1, bytes.data(), 16 * 3};
};

} // namespace

TEST(SourceFile, ExtraValueGoesToTheExtendedReadOnlyWhenNotZero)
{
    PluginFixtures f{L"probe"};
    FixtureStats& stats = f.Stats(L"probe");
    TRXFilePtr file = f.List().Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    Picture p;
    EXPECT_EQ(file->Read(RX_KIND_VIDEO, &p.request, 0), 0);
    EXPECT_EQ(stats.Reads, 1);
    EXPECT_EQ(stats.ReadExCalls, 0);
    EXPECT_EQ(file->Read(RX_KIND_VIDEO, &p.request, 0xDEADBEEF), 0);
    EXPECT_EQ(stats.Reads, 1);
    EXPECT_EQ(stats.ReadExCalls, 1);
    EXPECT_EQ(stats.LastExtra, 0xDEADBEEFu);
    EXPECT_EQ(p.bytes[0], 1);  // frame 1 was written

    // Without rxGetPluginFuncEx every read is a plain read.
    PluginFixtures g{L"alpha"};
    FixtureStats& alpha = g.Stats(L"alpha");
    TRXFilePtr plain = g.List().Open(g.Source(L"b.fxa"), RX_KIND_VIDEO);
    EXPECT_EQ(plain->Read(RX_KIND_VIDEO, &p.request, 5), 0);
    EXPECT_EQ(alpha.Reads, 1);
    EXPECT_EQ(alpha.ReadExCalls, 0);
}

TEST(SourceFile, FloatingPointUnitIsResetAroundEveryRead)
{
    PluginFixtures f{L"probe"};
    FixtureStats& stats = f.Stats(L"probe");
    TRXFilePtr file = f.List().Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    Picture p;
    for (uint32_t extra : {0u, 9u}) {
        // Round up, 53-bit precision: the plug-in must not see it.
        SetControlWord(0x0A7F);
        EXPECT_EQ(file->Read(RX_KIND_VIDEO, &p.request, extra), 0);
        EXPECT_EQ(stats.CwAtRead, kPowerOn);
        // The plug-in left its own setting behind: the host must not keep it.
        EXPECT_EQ(ControlWord(), kPowerOn);
    }
    SetControlWord(kPowerOn);
}

TEST(SourceFile, StreamDescriptionsFollowTheSummary)
{
    PluginFixtures f{L"alpha", L"beta"};
    TRXPluginList& list = f.List();
    TRXFilePtr both = list.Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    EXPECT_EQ(both->Summary.StreamKinds, RX_KIND_VIDEO | RX_KIND_AUDIO);
    EXPECT_EQ(both->Video.Size, RX_SIZE_VIDEO_FORMAT);
    EXPECT_EQ(both->Video.FrameCount, 5);
    EXPECT_EQ(both->Video.Width, 16);
    EXPECT_EQ(both->Audio.Size, RX_SIZE_AUDIO_FORMAT);
    EXPECT_EQ(both->Audio.SampleCount, 100);

    TRXFilePtr audioOnly = list.Open(f.Source(L"b.fxb"), RX_KIND_AUDIO);
    EXPECT_EQ(audioOnly->Summary.StreamKinds, RX_KIND_AUDIO);
    EXPECT_EQ(audioOnly->Video.Size, 0u);  // untouched
    EXPECT_EQ(audioOnly->Audio.Rate, 8000u);
}

TEST(SourceFile, ReadResultIsThePluginsOwn)
{
    PluginFixtures f{L"alpha"};
    TRXFilePtr file = f.List().Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    Picture p;
    p.request.Frame = 5;  // one past the last frame
    EXPECT_NE(file->Read(RX_KIND_VIDEO, &p.request, 0), 0);
    std::vector<uint8_t> buffer(64);
    TRX_SampleRequest at{RX_SIZE_SAMPLE_REQUEST, 100, 10, 99, 64, buffer.data()};
    EXPECT_EQ(file->Read(RX_KIND_AUDIO, &at, 0), 0);
    EXPECT_EQ(at.Delivered, 0u);
}

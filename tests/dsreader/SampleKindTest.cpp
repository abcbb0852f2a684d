// Sorting media types into the grabbing filter's kinds.
#include "SampleKind.h"

#include <gtest/gtest.h>

#include <uuids.h>

namespace tarnix {
namespace {

// {30323449-0000-0010-8000-00AA00389B71}, which MinGW's uuids.h lacks.
constexpr GUID kI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// One media type, given by its three GUIDs, and the answer expected for it; the name only labels a
// failure.
struct KindCase {
    const char* name;
    GUID major, sub, format;
    bool hasKind;
    // Compared only when hasKind is true; the rows without a kind carry skRGB24 as a filler.
    TSampleKind kind;
};

// Several rows differ from an accepted one in a single GUID, to show that each GUID counts. I420
// with FORMAT_VideoInfo is skI420, but with FORMAT_WaveFormatEx it has no kind. Audio passes with
// a null subtype as well as with PCM, while float and MPEG subtypes are refused.
const KindCase kKindCases[] = {
    {"rgb24 videoinfo", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, true, skRGB24},
    {"rgb24 videoinfo2", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, true, skRGB24},
    {"rgb32 videoinfo", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, true, skRGB32},
    {"rgb32 videoinfo2", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, FORMAT_VideoInfo2, true, skRGB32},
    {"pcm", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, true, skAudio},
    {"audio without subtype", MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, true, skAudio},
    {"rgb24 without video format", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_WaveFormatEx, false, skRGB24},
    {"rgb565", MEDIATYPE_Video, MEDIASUBTYPE_RGB565, FORMAT_VideoInfo, false, skRGB24},
    {"yuy2", MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, true, skYUY2},
    {"i420", MEDIATYPE_Video, kI420, FORMAT_VideoInfo, true, skI420},
    {"yv12 videoinfo2", MEDIATYPE_Video, MEDIASUBTYPE_YV12, FORMAT_VideoInfo2, true, skYV12},
    {"nv12", MEDIATYPE_Video, MEDIASUBTYPE_NV12, FORMAT_VideoInfo, true, skNV12},
    {"ayuv", MEDIATYPE_Video, MEDIASUBTYPE_AYUV, FORMAT_VideoInfo, true, skAYUV},
    {"i420 without video format", MEDIATYPE_Video, kI420, FORMAT_WaveFormatEx, false, skRGB24},
    {"uyvy", MEDIATYPE_Video, MEDIASUBTYPE_UYVY, FORMAT_VideoInfo, false, skRGB24},
    {"pcm with video format", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_VideoInfo, false, skRGB24},
    {"float audio", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, FORMAT_WaveFormatEx, false, skRGB24},
    {"mpeg audio", MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, FORMAT_WaveFormatEx, false, skRGB24},
    {"text stream", MEDIATYPE_Text, GUID_NULL, GUID_NULL, false, skRGB24},
    {"all zero", GUID_NULL, GUID_NULL, GUID_NULL, false, skRGB24},
};

TEST(SampleKind, ClassifiesByAllThreeGuids)
{
    for (const KindCase& c : kKindCases) {
        AM_MEDIA_TYPE type{};
        type.majortype = c.major;
        type.subtype = c.sub;
        type.formattype = c.format;
        TSampleKind kind = skRGB24;
        EXPECT_EQ(ClassifyMediaType(type, kind), c.hasKind) << c.name;
        // After a refusal the value of kind is left unchecked, so the test sets no rule for it.
        if (c.hasKind) {
            EXPECT_EQ(kind, c.kind) << c.name;
        }
    }
}

TEST(SampleKind, GuidsCompareInAllSixteenBytes)
{
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.formattype = FORMAT_WaveFormatEx;
    // Major type and subtype still match an accepted PCM type, so only a comparison that reaches
    // the final byte of the format GUID can refuse this one.
    type.formattype.Data4[7] ^= 1;  // the last byte differs
    TSampleKind kind;
    EXPECT_FALSE(ClassifyMediaType(type, kind));
}

TEST(SampleKind, SetsAreOneByteWithBitNForKindN)
{
    // skRGB24 gives 1 and skAudio gives 4, so they are bits 0 and 2; adding skRGB32 makes 7, which
    // puts it at bit 1. Renumbering the kinds would change these bytes.
    EXPECT_EQ(TSampleKinds({skRGB24}).Byte(), 1);
    EXPECT_EQ(TSampleKinds({skAudio}).Byte(), 4);
    EXPECT_EQ(TSampleKinds({skRGB24, skRGB32, skAudio}).Byte(), 7);
    EXPECT_TRUE(TSampleKinds({skAudio}).Contains(skAudio));
    EXPECT_FALSE(TSampleKinds({skAudio}).Contains(skRGB24));
    // 0x80 has just bit 7 set, the highest kind a byte can hold.
    EXPECT_TRUE(TSampleKinds::FromByte(0x80).Contains(7));
    // Kind 8 has no bit in the byte, so even a full set must deny it; a shift count wrapping round
    // to 0 would wrongly find it.
    EXPECT_FALSE(TSampleKinds::FromByte(0xFF).Contains(8));
}

} // namespace
} // namespace tarnix

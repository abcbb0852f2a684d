// The reader's rule for what a damaged file can make the platform report:
// the rule itself case by case, the container headers it reads from real
// ffmpeg files (patched as damage patches them), and real damaged files
// refused by the reader's open with the reason left for the host.
#include "MovieFiles.h"
#include "ReaderFile.h"
#include "SourcePlausibility.h"
#include "pluginhost/OpenFailureReason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct HeaderCase {
    const char* Name;
    TContainerVideo Header;
    uint64_t FileBytes;
    const wchar_t* Said;  // a part of the reason; empty: plausible
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }

TContainerVideo Mpeg(int width, int height, int rateCode)
{
    TContainerVideo header;
    header.Mpeg = true;
    header.MpegWidth = width;
    header.MpegHeight = height;
    header.MpegFrameRateCode = rateCode;
    return header;
}

TContainerVideo ScaleZero()
{
    TContainerVideo header;
    header.TimecodeScaleZero = true;
    return header;
}

class PlausibleHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PlausibleHeader, RefusesOnlyAHeaderThatCannotDescribeTheFile)
{
    const std::wstring why = ImplausibleHeader(GetParam().Header, GetParam().FileBytes);
    if (*GetParam().Said == 0)
        EXPECT_EQ(why, L"");
    else
        EXPECT_NE(why.find(GetParam().Said), std::wstring::npos) << Narrow(why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlausibleHeader,
    testing::Values(
        HeaderCase{"no header read", {}, 10, L""},
        HeaderCase{"MPEG at 25 fps", Mpeg(160, 120, 3), 84000, L""},
        HeaderCase{"MPEG at 60 fps, the last code", Mpeg(720, 480, 8), 84000, L""},
        HeaderCase{"MPEG rate code 0", Mpeg(160, 120, 0), 84000, L"frame_rate_code 0"},
        HeaderCase{"MPEG rate code 9", Mpeg(160, 120, 9), 84000, L"frame_rate_code 9"},
        HeaderCase{"MPEG rate code 15", Mpeg(160, 120, 15), 84000, L"frame_rate_code 15"},
        HeaderCase{"MPEG without a size", Mpeg(0, 120, 3), 84000, L"no picture size"},
        // 256 x 256 macroblocks of at least 26 bits: 212992 bytes.
        HeaderCase{"MPEG 4095x4095 from 51 KB", Mpeg(4095, 4095, 3), 51 * 1024,
                   L"4095x4095 cannot come from a file of 52224 bytes"},
        HeaderCase{"MPEG 4095x4095 just too small", Mpeg(4095, 4095, 3), 212991, L"at least 212992"},
        HeaderCase{"MPEG 4095x4095 from enough bytes", Mpeg(4095, 4095, 3), 212992, L""},
        HeaderCase{"MPEG 720x576 from 6 KB", Mpeg(720, 576, 3), 6000, L""},
        HeaderCase{"Matroska time scale 0", ScaleZero(), 1000000, L"scale of 0"}));

struct ReportCase {
    const char* Name;
    int64_t Width, Height;
    int64_t Frames, Samples;
    uint32_t SampleRate;
    uint64_t FileBytes;
    const wchar_t* Said;
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.Name; }

class PlausibleReport : public testing::TestWithParam<ReportCase> {};

TEST_P(PlausibleReport, RefusesOnlyWhatTheFileCannotHold)
{
    const ReportCase& c = GetParam();
    std::wstring why = ImplausiblePicture(c.Width, c.Height);
    if (why.empty())
        why = ImplausibleLength(c.Frames, c.Samples, c.SampleRate, c.FileBytes);
    if (*c.Said == 0)
        EXPECT_EQ(why, L"");
    else
        EXPECT_NE(why.find(c.Said), std::wstring::npos) << Narrow(why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlausibleReport,
    testing::Values(
        ReportCase{"a small movie", 160, 120, 25, 22050, 22050, 84000, L""},
        ReportCase{"the largest picture", 8192, 8192, 1, 0, 0, 100, L""},
        ReportCase{"a top-down picture", 640, -480, 1, 0, 0, 100, L""},
        ReportCase{"too wide", 8193, 16, 1, 0, 0, 100000000, L"8193x16 is larger than the reader can deliver"},
        ReportCase{"too high, top-down", 16, -8193, 1, 0, 0, 100000000, L"16x8193"},
        ReportCase{"a picture for every byte", 16, 16, 1000, 0, 0, 1000, L""},
        ReportCase{"more pictures than bytes", 16, 16, 1001, 0, 0, 1000, L"1001 pictures"},
        // 3.3 hours of sound from 84 KB (a damaged MPEG file).
        ReportCase{"hours of sound from a small file", 160, 120, 24, 524090206, 44100, 83968, L"11884 s of sound"},
        ReportCase{"a minute of MP3 at 128 kbit/s", 0, 0, 0, 60 * 44100, 44100, 960000, L""},
        ReportCase{"sound at the lowest rate", 0, 0, 0, 16 * 8000, 8000, 1000, L""},
        ReportCase{"sound below the lowest rate", 0, 0, 0, 17 * 8000, 8000, 1000, L"17 s of sound"},
        ReportCase{"no rate", 0, 0, 0, 1000000, 0, 10, L""}));

// Damage done to a real file's bytes.
using Damage = std::function<void(std::string& bytes)>;

// Finds `pattern` and hands its offset to `patch`; fails the test when the
// file has none.
Damage AtPattern(std::string pattern, std::function<void(std::string&, size_t)> patch)
{
    return [pattern, patch](std::string& bytes) {
        const size_t at = bytes.find(pattern);
        ASSERT_NE(at, std::string::npos) << "the file has no such bytes";
        patch(bytes, at);
    };
}

const std::string kTimecodeScale("\x2A\xD7\xB1", 3);
const std::string kSequenceHeader("\x00\x00\x01\xB3", 4);

// TimecodeScale's value (its size byte after the ID) set to 0.
Damage TimecodeScaleZero()
{
    return AtPattern(kTimecodeScale, [](std::string& b, size_t at) {
        const size_t length = uint8_t(b[at + 3]) & 0x7F;
        std::fill_n(b.begin() + long(at + 4), length, '\0');
    });
}

Damage RateCodeZero()
{
    return AtPattern(kSequenceHeader, [](std::string& b, size_t at) { b[at + 7] = char(b[at + 7] & 0xF0); });
}

Damage Size4095()
{
    return AtPattern(kSequenceHeader, [](std::string& b, size_t at) { b[at + 4] = b[at + 5] = b[at + 6] = '\xFF'; });
}

struct FileCase {
    const char* Name;
    std::string Container;   // ffmpeg's format
    std::string VideoCodec;
    Damage Harm;             // empty: the file as ffmpeg made it
    bool ScaleZero;          // what ReadContainerVideo finds
    int RateCode;            // 0: no MPEG header, -1: a header with code 0
    int Width;
    const wchar_t* Said;     // a part of the reason the open gives; empty: it opens
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

class DamagedHeader : public testing::TestWithParam<FileCase> {};

TEST_P(DamagedHeader, IsReadFromTheFileAndRefusedAtTheOpenWithTheReason)
{
    const FileCase& c = GetParam();
    TempDir dir;
    MovieRecipe recipe;
    recipe.Container = c.Container;
    recipe.VideoCodec = c.VideoCodec;
    recipe.AudioCodec = "";
    recipe.Frames = 25;
    // Small: 25 pictures of 64x48 take far less than one picture of
    // 4095x4095 would (213 KB at the least).
    recipe.Width = 64;
    recipe.Height = 48;
    const std::wstring movie = MakeMovie(dir, L"movie", recipe);
    ASSERT_FALSE(movie.empty());
    if (c.Harm) {
        std::string bytes = ReadFileBytes(movie);
        ASSERT_NO_FATAL_FAILURE(c.Harm(bytes));
        WriteFileBytes(movie, bytes);
    }
    const std::string bytes = ReadFileBytes(movie);
    if (c.Width == 4095)
        ASSERT_LT(bytes.size(), 212992u) << "too large to show the rule: one 4095x4095 picture could fit";
    const TContainerVideo header = ReadContainerVideo([&](uint64_t offset, void* buffer, size_t size) -> size_t {
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min<size_t>(size, bytes.size() - size_t(offset));
        std::copy_n(bytes.data() + offset, n, static_cast<char*>(buffer));
        return n;
    });
    EXPECT_EQ(header.TimecodeScaleZero, c.ScaleZero);
    EXPECT_EQ(header.Mpeg, c.RateCode != 0);
    if (c.RateCode != 0) {
        EXPECT_EQ(header.MpegFrameRateCode, c.RateCode < 0 ? 0 : c.RateCode);
        EXPECT_EQ(header.MpegWidth, c.Width);
    }

    TakeOpenFailureReason();
    ReaderFile file(movie);
    const std::wstring reason = TakeOpenFailureReason();
    if (*c.Said == 0) {
        EXPECT_TRUE(file.Opened());
        EXPECT_EQ(file.Video().FrameCount, 25);
        EXPECT_EQ(reason, L"");
    } else {
        EXPECT_FALSE(file.Opened());
        EXPECT_NE(reason.find(c.Said), std::wstring::npos) << Narrow(reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHeader,
    testing::Values(FileCase{"Matroska as made", "matroska", "mjpeg", nullptr, false, 0, 0, L""},
                    FileCase{"Matroska with TimecodeScale 0", "matroska", "mjpeg", TimecodeScaleZero(), true, 0, 0,
                             L"scale of 0"},
                    FileCase{"MPEG as made", "mpeg", "mpeg1video", nullptr, false, 3, 64, L""},
                    FileCase{"MPEG with frame_rate_code 0", "mpeg", "mpeg1video", RateCodeZero(), false, -1, 64,
                             L"frame_rate_code 0"},
                    FileCase{"MPEG claiming 4095x4095", "mpeg", "mpeg1video", Size4095(), false, 3, 4095,
                             L"4095x4095 cannot come from a file of"}));

} // namespace

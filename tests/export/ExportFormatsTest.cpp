// The export's data in isolation: the reference frame and the progress text.
#include "export/ExportFormats.h"
#include "export/ExportJob.h"
#include "ExportMessages.h"
#include "ProgressText.h"

#include <tarnix/Error.h>

#include <gtest/gtest.h>

using namespace tarnix;

TEST(ReferenceFrame, LayoutOfNumberLengthAndPath)
{
    const std::string path = "C:\\movies\\a_source_of_30by.mpg";
    ASSERT_EQ(path.size(), 30u);
    TReferenceFrame frame(path);
    frame.SetFrame(1);
    ASSERT_EQ(frame.Size(), 40u);
    const unsigned char begin[10] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0x1E, 0};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.Data()), 10),
              std::string(reinterpret_cast<const char*>(begin), 10));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.Data()) + 10, 30), path);

    // All 64 bits of the number, little-endian; a 300-byte path has 2C 01.
    TReferenceFrame big(std::string(300, 'x'));
    big.SetFrame(0x0102030405060708ll);
    const unsigned char number[10] = {8, 7, 6, 5, 4, 3, 2, 1, 0x2C, 0x01};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(big.Data()), 10),
              std::string(reinterpret_cast<const char*>(number), 10));
    EXPECT_EQ(big.Size(), 310u);
}

TEST(ReferenceFrame, PathBeyondTheLengthFieldCannotBeDescribed)
{
    EXPECT_NO_THROW(TReferenceFrame(std::string(0xFFFF, 'x')));
    try {
        TReferenceFrame frame(std::string(0x10000, 'x'));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), kCannotCreateAviFile);
    }
}

TEST(ExportFormats, BlockAlignIsSixteenBits)
{
    struct {
        uint32_t channels, bits;
        uint16_t align;
    } cases[] = {{2, 16, 4}, {3, 16, 6}, {1, 4, 0}, {0, 16, 0}, {2, 24, 6}, {65536, 8, 0}, {65537, 8, 1}};
    for (const auto& c : cases) {
        TRX_AudioFormat a{};
        a.Channels = c.channels;
        a.BitsPerSample = c.bits;
        EXPECT_EQ(BlockAlign(a), c.align) << c.channels << "x" << c.bits;
    }
}

TEST(ProgressText, TwoDecimalsWithTheGivenSeparator)
{
    struct {
        double value;
        const wchar_t* separator;
        const wchar_t* text;
    } cases[] = {
        {12.5, L".", L"Export Video... 12.50%"},
        {12.5, L",", L"Export Video... 12,50%"},
        {0, L".", L"Export Video... 0.00%"},
        {100, L",", L"Export Video... 100,00%"},
        {200.0 / 3, L".", L"Export Video... 66.67%"},
        {1.0 / 3, L" dec ", L"Export Video... 0 dec 33%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgress(kStatusExportVideo, c.value, c.separator), c.text);
}

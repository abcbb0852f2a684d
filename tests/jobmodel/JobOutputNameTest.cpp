// The output path a new job proposes for its source.
#include "jobmodel/JobOutputName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct OutputNameCase {
    const wchar_t* Source;
    const wchar_t* Output;
};

void PrintTo(const OutputNameCase& c, std::ostream* os)
{
    for (const wchar_t* p = c.Source; *p; ++p)
        *os << (*p < 0x80 ? char(*p) : '?');
}

class JobOutputName : public testing::TestWithParam<OutputNameCase> {};

TEST_P(JobOutputName, FoldsTheExtensionIntoTheName)
{
    EXPECT_EQ(tarnix::JobOutputName(GetParam().Source), GetParam().Output);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, JobOutputName,
    testing::Values(OutputNameCase{L"D:\\v\\clip.mpg", L"D:\\v\\clip_mpg_tarnix.avi"},
                    OutputNameCase{L"D:\\v\\clip", L"D:\\v\\clip__tarnix.avi"},
                    // Only the last dot counts.
                    OutputNameCase{L"D:\\v\\a.b.avi", L"D:\\v\\a.b_avi_tarnix.avi"},
                    // A dot in a folder's name is no extension: the output
                    // stays in the source's folder.
                    OutputNameCase{L"D:\\v.x\\clip", L"D:\\v.x\\clip__tarnix.avi"},
                    OutputNameCase{L"D:/v.x/clip", L"D:/v.x/clip__tarnix.avi"},
                    OutputNameCase{L"D:\\v\\clip.", L"D:\\v\\clip__tarnix.avi"},
                    OutputNameCase{L"D:\\v\\.hidden", L"D:\\v\\_hidden_tarnix.avi"},
                    OutputNameCase{L"", L"__tarnix.avi"}));

TEST(JobOutputNameLimit, TakesAtMost1000CharactersOfTheExtension)
{
    const std::wstring extension(1200, L'x');
    const std::wstring out = tarnix::JobOutputName(L"C:\\a." + extension);
    EXPECT_EQ(out, L"C:\\a_" + std::wstring(1000, L'x') + L"_tarnix.avi");
}

} // namespace

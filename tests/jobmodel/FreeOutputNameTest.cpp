// The output name a new job gets when the one proposed is taken: the first
// free numbered name of the same form, never one that is taken.
#include "jobmodel/FreeOutputName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace tarnix;

namespace {

struct FreeNameCase {
    const char* Name;
    std::wstring Proposed;
    std::vector<std::wstring> Taken;
    std::wstring Expected;
};

void PrintTo(const FreeNameCase& c, std::ostream* os) { *os << c.Name; }

class FreeOutputName_ : public testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeOutputName_, TakesTheFirstFreeNameOfTheSameForm)
{
    const FreeNameCase& c = GetParam();
    std::vector<std::wstring> asked;
    const std::wstring got = FreeOutputName(c.Proposed, [&](const std::wstring& name) {
        asked.push_back(name);
        for (const std::wstring& t : c.Taken) {
            if (SameOutputPath(t, name))
                return true;
        }
        return false;
    });
    EXPECT_EQ(got, c.Expected);
    // Every name tried before it was taken; the one given was asked about.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeOutputName_,
    testing::Values(
        FreeNameCase{"FreeStaysAsItIs", L"D:\\v\\clip_mp4_tarnix.avi", {}, L"D:\\v\\clip_mp4_tarnix.avi"},
        FreeNameCase{"TakenGetsTwo", L"D:\\v\\clip_mp4_tarnix.avi", {L"D:\\v\\clip_mp4_tarnix.avi"},
                     L"D:\\v\\clip_mp4_tarnix-2.avi"},
        FreeNameCase{"TakenInAnotherCase", L"D:\\v\\clip_mp4_tarnix.avi", {L"d:\\V\\CLIP_MP4_TARNIX.AVI"},
                     L"D:\\v\\clip_mp4_tarnix-2.avi"},
        FreeNameCase{"TwoAndThreeTakenGetsFour", L"D:\\v\\a_tpat_tarnix.avi",
                     {L"D:\\v\\a_tpat_tarnix.avi", L"D:\\v\\a_tpat_tarnix-2.avi", L"D:\\v\\a_tpat_tarnix-3.avi"},
                     L"D:\\v\\a_tpat_tarnix-4.avi"},
        FreeNameCase{"AGapIsUsed", L"D:\\v\\a.avi", {L"D:\\v\\a.avi", L"D:\\v\\a-3.avi"}, L"D:\\v\\a-2.avi"},
        FreeNameCase{"OtherFolderDoesNotCount", L"D:\\v\\a.avi", {L"D:\\w\\a.avi"}, L"D:\\v\\a.avi"},
        FreeNameCase{"NoExtensionGetsTheNumberAtTheEnd", L"D:\\v\\clip", {L"D:\\v\\clip"}, L"D:\\v\\clip-2"},
        FreeNameCase{"ADotInAFolderIsNoExtension", L"D:\\v.x\\clip", {L"D:\\v.x\\clip"}, L"D:\\v.x\\clip-2"},
        FreeNameCase{"OnlyTheLastExtensionMoves", L"D:\\v\\a.b.avi", {L"D:\\v\\a.b.avi"}, L"D:\\v\\a.b-2.avi"},
        FreeNameCase{"NonAsciiNames", L"D:\\映像\\クリップ_mp4_tarnix.avi", {L"D:\\映像\\クリップ_mp4_tarnix.avi"},
                     L"D:\\映像\\クリップ_mp4_tarnix-2.avi"}),
    [](const testing::TestParamInfo<FreeNameCase>& info) { return std::string(info.param.Name); });

TEST(FreeOutputName, GivesTheProposedNameBackWhenEveryNumberIsTaken)
{
    int asked = 0;
    EXPECT_EQ(FreeOutputName(L"a.avi", [&](const std::wstring&) { return ++asked > 0; }), L"a.avi");
    EXPECT_EQ(asked, kMaxOutputNumber);  // the proposed name and 2 .. kMaxOutputNumber
}

} // namespace

// The filter-text rules: patterns, catch-alls, extensions, trimming.
#include "pluginhost/FilterText.h"

#include <gtest/gtest.h>

using namespace tarnix::filtertext;

TEST(FilterText, ParsesPatternListsOfEveryPair)
{
    struct Case {
        const wchar_t* filter;
        std::vector<std::wstring> patterns;
    } cases[] = {
        {L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf)|*.avi;*.mpg;*.mpeg;*.asf", {L"*.avi", L"*.mpg", L"*.mpeg", L"*.asf"}},
        // Blanks around the pieces, a trailing ';', a last label without
        // patterns.
        {L"Beta|  *.fxb ; *.FXA ;|Trailing", {L"*.fxb", L"*.FXA"}},
        {L"A|*.a|B|*.b;*.c", {L"*.a", L"*.b", L"*.c"}},
        {L"", {}},
        {L"Label only", {}},
        {L"A|;; ;|B|", {}},
        // Parts "A", "*.a", "", "*.b": the second and fourth are lists.
        {L"A|*.a||*.b", {L"*.a", L"*.b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePatterns(c.filter), c.patterns) << testing::PrintToString(std::wstring(c.filter));
}

TEST(FilterText, CatchAllIsDotStarOrNoExtension)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* extension;
        bool catchAll;
    } cases[] = {
        {L"*.*", L".*", true},   {L"*", L"", true},           {L"*.avi", L".avi", false},
        {L"a.b.c", L".c", false}, {L"movie.", L".", false}, {L"*.tar.*", L".*", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternExtension(c.pattern), c.extension) << testing::PrintToString(std::wstring(c.pattern));
        EXPECT_EQ(IsCatchAll(c.pattern), c.catchAll) << testing::PrintToString(std::wstring(c.pattern));
    }
}

TEST(FilterText, TrimRemovesBlanksAndControlCharacters)
{
    EXPECT_EQ(Trim(L" \t\r\n C:\\a b.avi \x01\x1f"), L"C:\\a b.avi");
    EXPECT_EQ(Trim(L"   "), L"");
    EXPECT_EQ(Trim(L"x"), L"x");
}

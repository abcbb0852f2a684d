// Reading the keyframe text as a number.
#include "KeyFrameText.h"

#include <gtest/gtest.h>

using namespace codecprefs;

TEST(ParseKeyFrameText, Numbers)
{
    struct Row {
        const wchar_t* text;
        std::int32_t value;
    };
    const Row rows[] = {
        {L"0", 0},
        {L"8", 8},
        {L"300", 300},
        {L"-1", -1},
        {L"+12", 12},
        {L"   42", 42},
        {L"007", 7},
        {L"$10", 16},
        {L"$ff", 255},
        {L"$7FFFFFFF", 0x7FFFFFFF},
        {L"$FFFFFFFF", -1},
        {L"$00000000FF", 255},
        {L"2147483647", 2147483647},
        {L"-2147483648", INT32_MIN},
        {L"  $1a", 26},
    };
    for (const Row& row : rows) {
        std::optional<std::int32_t> v = ParseKeyFrameText(row.text);
        ASSERT_TRUE(v.has_value()) << testing::PrintToString(std::wstring(row.text));
        EXPECT_EQ(*v, row.value) << testing::PrintToString(std::wstring(row.text));
    }
}

TEST(ParseKeyFrameText, NotNumbers)
{
    const wchar_t* texts[] = {
        L"",         L"   ",          L"abc",         L"12a",        L"12 ",         L"1 2",
        L"+",        L"-",            L"$",           L"$G",         L"-$10",        L"$-10",
        L"0x10",     L"1.5",          L"2147483648",  L"-2147483649", L"$100000000", L"99999999999999999999",
        L"\t5",      L"\x0661",       L"+-1",         L"5\n",
    };
    for (const wchar_t* text : texts)
        EXPECT_FALSE(ParseKeyFrameText(text).has_value()) << testing::PrintToString(std::wstring(text));
}

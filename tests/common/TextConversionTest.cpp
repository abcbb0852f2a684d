// The text conversions under the test prefix's code page, Windows-1252 (the
// code page of Wine's default English locale), whose table has both sides of
// every variant: "ä" and "€" spelled exactly, "Ā" only by best fit, "映" not
// at all.
#include <tarnix/Error.h>
#include <tarnix/TextConversion.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

using namespace tarnix::text;
using namespace std::string_literals;

namespace {

constexpr UINT kWesternCodePage = 1252;

std::string Show(const std::wstring& text) { return testing::PrintToString(text); }

class TextConversion : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), kWesternCodePage) << "the cases are written for Windows-1252"; }
};

} // namespace

TEST_F(TextConversion, ExactAndLenientAnsi)
{
    struct Case {
        std::wstring wide;
        std::optional<std::string> exact;
        std::string lenient;
    } cases[] = {
        {L"", ""s, ""},
        {L"C:\\movies\\plain.avi", "C:\\movies\\plain.avi"s, "C:\\movies\\plain.avi"},
        {L"M\u00e4rz \u20ac", "M\xe4rz \x80"s, "M\xe4rz \x80"},
        // A best-fit look-alike would name another file.
        {L"\u0100bc", std::nullopt, "Abc"},
        {L"\u6620\u753b.avi", std::nullopt, "??.avi"},
        // The length counts, not a NUL.
        {L"a\0b"s, "a\0b"s, "a\0b"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExactAnsi(c.wide), c.exact) << Show(c.wide);
        EXPECT_EQ(LenientAnsi(c.wide), c.lenient) << Show(c.wide);
    }
}

TEST_F(TextConversion, FromAnsi)
{
    struct Case {
        std::string ansi;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"Movie Files (*.avi)|*.avi", L"Movie Files (*.avi)|*.avi"},
        {"M\xe4rz \x80", L"M\u00e4rz \u20ac"},
        {"a\0b"s, L"a\0b"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromAnsi(c.ansi), c.wide) << testing::PrintToString(c.ansi);
}

TEST_F(TextConversion, FromAnsiFieldEndsAtTheFirstNulOrTheField)
{
    struct Case {
        std::string field;  // the whole array
        std::wstring wide;
    } cases[] = {
        {"abc\0zzz"s, L"abc"},
        {"abcd", L"abcd"},  // no NUL: the field's end ends the text
        {"\0abc"s, L""},
        {"\xe4\0\0\0"s, L"\u00e4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromAnsiField(c.field.data(), c.field.size()), c.wide) << testing::PrintToString(c.field);

    char summary[8] = "x.avi";
    EXPECT_EQ(FromAnsiField(summary), L"x.avi");
}

TEST_F(TextConversion, ToWideFieldWritesTheTextOrNothing)
{
    constexpr size_t kField = 6;
    struct Case {
        std::string ansi;
        size_t size;
        std::wstring field;  // the whole array afterwards; it starts as "######"
    } cases[] = {
        {"abc", kField, L"abc\0##"s},
        {"abcde", kField, L"abcde\0"s},  // exactly full
        {"abcdef", kField, std::wstring(kField, L'\0')},  // no room for the NUL: cleared
        {"", kField, L"\0#####"s},
        {"a\0bc"s, kField, L"a\0####"s},  // ends at the first NUL
        {"\xe4\x80", kField, L"\u00e4\u20ac\0###"s},
        {"abc", 0, L"######"},  // no field: nothing written
        {"abc", 1, std::wstring(1, L'\0') + L"#####"},
    };
    for (const Case& c : cases) {
        std::wstring field(kField, L'#');
        ToWideField(c.ansi, field.data(), c.size);
        EXPECT_EQ(field, c.field) << testing::PrintToString(c.ansi) << " in " << c.size;
    }

    wchar_t name[4];
    ToWideField("pin", name);
    EXPECT_EQ(std::wstring(name), L"pin");
}

TEST_F(TextConversion, Utf8BothWays)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"Cannot open", L"Cannot open"},
        {"M\xc3\xa4rz", L"M\u00e4rz"},
        {"\xe6\x98\xa0\xe7\x94\xbb", L"\u6620\u753b"},
        {"\xf0\x9f\x8e\xac", L"\xd83c\xdfac"},  // beyond the BMP: a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromUtf8(c.utf8), c.wide) << testing::PrintToString(c.utf8);
        EXPECT_EQ(ToUtf8(c.wide), c.utf8) << Show(c.wide);
    }
}

TEST_F(TextConversion, MalformedUtf8AndUtf16BecomeTheReplacementCharacter)
{
    EXPECT_EQ(FromUtf8("a\xff" "b"), L"a\ufffd" L"b");
    EXPECT_EQ(FromUtf8("a\xe6\x98"), L"a\ufffd");  // cut inside a character
    // A high surrogate without its low half, then a plain character: the
    // character survives.
    EXPECT_EQ(ToUtf8(L"a\xd800" L"b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(ToUtf8(L"\xdc00"), "\xef\xbf\xbd");
    // The error type's UTF-8 form is this conversion.
    EXPECT_STREQ(tarnix::Error(L"a\xd800" L"b \u6620").what(), "a\xef\xbf\xbd" "b \xe6\x98\xa0");
}

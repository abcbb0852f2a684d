// The text of a result code.
#include "TestObjects.h"

#include "ComGuard.h"
#include "dsframework/ErrorText.h"
#include <tarnix/Error.h>

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

TEST(ErrorText, SuccessCodesHaveNoText)
{
    // The top bit is clear in all three, so COM counts them as successes; S_FALSE and the third
    // code show that the empty text is not kept for S_OK alone.
    for (HRESULT code : {S_OK, S_FALSE, static_cast<HRESULT>(0x00040242)})
        EXPECT_EQ(ErrorText(code), L"") << std::hex << code;
}

TEST(ErrorText, KnownFailureHasTheSystemTextWithoutFinalLineBreak)
{
    for (HRESULT code : {E_OUTOFMEMORY, E_INVALIDARG, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}) {
        TCaseTrace trace(testing::Message() << code);
        char raw[256];
        // The expected text is asked of the system at run time, so no wording is fixed here. No
        // arguments are passed, hence inserts such as %1 must be left unexpanded.
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), raw, 256,
                                 nullptr);
        ASSERT_GT(n, 0u) << "the system has a text for this code";
        std::string expected(raw, n);
        // Strips each trailing CR LF pair; the size is tested first because size() - 2 would wrap
        // on a shorter string.
        while (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0)
            expected.resize(expected.size() - 2);
        std::wstring text = ErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), L'\n');
        // Widening byte by byte gives the right characters for ASCII text only.
        EXPECT_EQ(text, std::wstring(expected.begin(), expected.end()));
    }
}

TEST(ErrorText, UnknownFailureHasTheFallbackWithEightUpperCaseDigits)
{
    struct Case {
        HRESULT code;
        const wchar_t* text;
    };
    // Both codes contain hexadecimal letters, so lower-case digits would fail the comparison.
    const Case cases[] = {
        {static_cast<HRESULT>(0xA00BCDEF), L"不明なエラー (A00BCDEF)"},
        {static_cast<HRESULT>(0x8004FFF0), L"不明なエラー (8004FFF0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText(c.code), c.text);
}

} // namespace

namespace tarnix {
namespace {

// A failure inside the framework is one of the programs' failures: caught
// as such, it carries its message; the COM convention still makes it E_FAIL.
TEST(FrameworkError, IsAProgramErrorWithItsMessage)
{
    int* missing = nullptr;
    try {
        Required(missing);
        ADD_FAILURE() << "a missing argument raises";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), L"null pointer argument");
        EXPECT_STREQ(error.what(), "null pointer argument");
    } catch (...) {
        ADD_FAILURE() << "raised as something else than a program error";
    }
    // Required raises before its result is dereferenced, so neither S_OK nor S_FALSE is returned.
    EXPECT_EQ(ComGuard([&] { return *Required(missing) == 0 ? S_OK : S_FALSE; }), E_FAIL);
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_EQ(ComGuard([]() -> HRESULT { throw EDSFrameworkError("x"); }), E_FAIL);
}

} // namespace
} // namespace tarnix

// A window's text read back whole from real windows under the virtual
// display: a caption, an edit's contents and a button's caption, with texts
// longer than any fixed buffer and characters outside the prefix's code page
// (Windows-1252), so that a cut, a trailing NUL or an 8-bit detour shows.
#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowText.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using tarnix::ScopedWindow;
using tarnix::WindowText;

namespace {

struct TextCase {
    const char* name;
    std::wstring text;
};

std::wstring LongText()
{
    // Past 65536 as well as every usual buffer size; every 1000th character
    // is Japanese, so a text that lost its place would not match.
    std::wstring text;
    for (int i = 0; i < 70000; ++i)
        text += i % 1000 == 999 ? L'\u5909' : static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

const TextCase kTexts[] = {
    {"empty", L""},
    {"plain", L"Tarnix Reader Codec"},
    {"Japanese", L"Tarnix Reader Codec \u5909\u63db \u30d5\u30a1\u30a4\u30eb"},
    {"a character beyond the basic plane", L"clip \U0001F3AC.avi"},
    {"longer than any fixed buffer", LongText()},
};

ScopedWindow MakeWindow(const wchar_t* className, DWORD style, HWND parent)
{
    return ScopedWindow(CreateWindowExW(0, className, L"", style, 10, 10, 300, 100, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

} // namespace

TEST(WindowText, ReadsTheWholeTextOfACaptionAnEditAndAButton)
{
    ScopedWindow top = MakeWindow(L"STATIC", WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_TRUE(top);
    ScopedWindow edit = MakeWindow(L"EDIT", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, top.get());
    ScopedWindow button = MakeWindow(L"BUTTON", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, top.get());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(button);
    // The edit takes any length that the program itself sets.
    SendMessageW(edit.get(), EM_SETLIMITTEXT, 0, 0);

    for (HWND window : {top.get(), edit.get(), button.get()}) {
        for (const TextCase& c : kTexts) {
            ASSERT_TRUE(SetWindowTextW(window, c.text.c_str())) << c.name;
            const std::wstring read = WindowText(window);
            EXPECT_EQ(read.size(), c.text.size()) << c.name;
            EXPECT_TRUE(read == c.text) << c.name;
        }
    }
}

TEST(WindowText, IsEmptyForNoWindowAndForADestroyedOne)
{
    EXPECT_EQ(WindowText(nullptr), L"");
    ScopedWindow top = MakeWindow(L"STATIC", WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_TRUE(top);
    SetWindowTextW(top.get(), L"gone");
    HWND handle = top.get();
    top.reset();
    EXPECT_EQ(WindowText(handle), L"");
}

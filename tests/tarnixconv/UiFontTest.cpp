// The converter's font as this system draws it: every text of its windows
// stays inside the width the font measures for it (the width a header or a
// group box clips at), and the Japanese messages are drawn with glyphs, not
// the boxes of missing ones. Under Wine both depend on the prefix's font
// set-up (scripts/lib.sh).
#include "UiFont.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct TBitmapTraits {
    using pointer = HDC;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static void Close(pointer h) noexcept { DeleteDC(h); }
};

constexpr int kCanvasWidth = 600;
constexpr int kCanvasHeight = 32;
constexpr int kLeft = 4;
constexpr DWORD kHalfDark = 0x80;

DWORD Darkest(DWORD pixel)
{
    return std::min({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF});
}

// A text drawn in the form font, black on white, at kLeft.
class TDrawnText {
public:
    explicit TDrawnText(const std::wstring& text) : font_(tarnix::CreateFormFont())
    {
        dc_.reset(CreateCompatibleDC(nullptr));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kCanvasWidth, -kCanvasHeight, 1, 32, BI_RGB};
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!dc_ || !bitmap_ || !font_)
            return;
        pixels_ = static_cast<const DWORD*>(bits);
        SelectObject(dc_.get(), bitmap_.get());
        SelectObject(dc_.get(), font_.get());
        RECT all{0, 0, kCanvasWidth, kCanvasHeight};
        FillRect(dc_.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc_.get(), RGB(0, 0, 0));
        SetBkMode(dc_.get(), TRANSPARENT);
        SIZE size{};
        GetTextExtentPoint32W(dc_.get(), text.c_str(), static_cast<int>(text.size()), &size);
        measured_ = size.cx;
        TextOutW(dc_.get(), kLeft, 4, text.c_str(), static_cast<int>(text.size()));
        GdiFlush();
    }

    bool Ok() const { return pixels_ != nullptr; }
    int MeasuredWidth() const { return measured_; }
    // One past the rightmost column with ink, from kLeft; 0 without ink.
    // Ink is a pixel at least half dark: the faint edge of a smoothed glyph
    // that is cut off does not change how the text reads.
    int InkedWidth() const
    {
        for (int x = kCanvasWidth - 1; x >= 0; --x)
            for (int y = 0; y < kCanvasHeight; ++y)
                if (Darkest(pixels_[y * kCanvasWidth + x]) < kHalfDark)
                    return x + 1 - kLeft;
        return 0;
    }
    std::vector<DWORD> Pixels() const { return std::vector<DWORD>(pixels_, pixels_ + kCanvasWidth * kCanvasHeight); }

private:
    tarnix::ScopedGdiObject font_;
    tarnix::UniqueHandle<TBitmapTraits> dc_;
    tarnix::ScopedGdiObject bitmap_;
    const DWORD* pixels_ = nullptr;
    int measured_ = 0;
};

TEST(UiFont, EveryTextOfTheWindowsStaysInsideItsMeasuredWidth)
{
    // The job list's headers and buttons, the edit dialog's labels, group
    // box and check boxes, and the run's status texts.
    const wchar_t* const texts[] = {L"Output", L"Source", L"Status", L"Run", L"Close", L"Stop", L"Add Job",
                                    L"Delete Job", L"Source(S):", L"Output(O):", L"Browse", L"Option",
                                    L"Export Video", L"Export Audio", L"Export Video through Tarnix Reader Codec",
                                    L"OK", L"Cancel", L"Completed", L"Interrupted by User"};
    for (const wchar_t* text : texts) {
        TDrawnText drawn(text);
        ASSERT_TRUE(drawn.Ok());
        EXPECT_GT(drawn.InkedWidth(), 0) << "nothing drawn of " << std::string(text, text + wcslen(text));
        EXPECT_LE(drawn.InkedWidth(), drawn.MeasuredWidth()) << std::string(text, text + wcslen(text));
    }
}

TEST(UiFont, JapaneseMessagesAreDrawnWithGlyphs)
{
    // Private-use characters that no font has: they show as the boxes of
    // missing glyphs.
    TDrawnText missing(L"\uE000\uE001\uE002\uE003");
    TDrawnText japanese(L"\u30D5\u30A1\u30A4\u30EB");  // ファイル
    ASSERT_TRUE(missing.Ok());
    ASSERT_TRUE(japanese.Ok());
    EXPECT_GT(japanese.InkedWidth(), 0);
    EXPECT_NE(japanese.Pixels(), missing.Pixels()) << "the Japanese text shows as boxes";
}

} // namespace

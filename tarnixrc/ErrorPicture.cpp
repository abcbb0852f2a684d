#include "ErrorPicture.h"

#include "OutputRows.h"

#include <tarnix/GdiScope.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnix::codec {

namespace {

constexpr COLORREF kBackground = RGB(24, 24, 32);
constexpr COLORREF kText = RGB(240, 240, 240);
constexpr uint8_t kBackgroundBgr[3] = {32, 24, 24};
constexpr int kMargin = 4;  // pixels between the picture's edge and the text
// Text height: a sixteenth of the picture, within what reads well.
constexpr int kTextDivisor = 16;
constexpr int kMinTextHeight = 11;
constexpr int kMaxTextHeight = 20;

void FillDark(const TOutputLayout& layout, uint8_t* out)
{
    const int64_t stride = RgbStride(layout.Width, 24);
    std::vector<uint8_t> row(size_t(stride), 0);
    for (int32_t x = 0; x < layout.Width; ++x)
        std::memcpy(&row[size_t(x) * 3], kBackgroundBgr, 3);
    std::vector<uint8_t> picture;
    picture.reserve(size_t(stride) * size_t(layout.Height));
    for (int32_t y = 0; y < layout.Height; ++y)
        picture.insert(picture.end(), row.begin(), row.end());
    WriteOutputRows(picture.data(), stride, layout, out);
}

// Draws into a bottom-up 24-bit DIB section of the picture's size; false
// when GDI cannot.
bool DrawMessage(const std::wstring& message, const TOutputLayout& layout, uint8_t* out)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = layout.Width;
    info.bmiHeader.biHeight = layout.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScopedGdiObject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !bits || !dc)
        return false;
    const int textHeight = std::clamp(layout.Height / kTextDivisor, kMinTextHeight, kMaxTextHeight);
    ScopedGdiObject font(CreateFontW(-textHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
    ScopedGdiObject brush(CreateSolidBrush(kBackground));
    if (!brush)
        return false;
    {
        ScopedSelectObject selectBitmap(dc.get(), bitmap.get());
        ScopedSelectObject selectFont(dc.get(), font ? font.get() : GetStockObject(DEFAULT_GUI_FONT));
        RECT all{0, 0, layout.Width, layout.Height};
        FillRect(dc.get(), &all, static_cast<HBRUSH>(brush.get()));
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), kText);
        RECT text{kMargin, kMargin, layout.Width - kMargin, layout.Height - kMargin};
        ::DrawTextW(dc.get(), message.c_str(), int(message.size()), &text,
                    DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        GdiFlush();
    }
    WriteOutputRows(static_cast<const uint8_t*>(bits), RgbStride(layout.Width, 24), layout, out);
    return true;
}

} // namespace

void WriteErrorPicture(const std::wstring& message, const TOutputLayout& layout, uint8_t* out)
{
    bool drawn = false;
    try {
        drawn = DrawMessage(message, layout, out);
    } catch (...) {
        drawn = false;
    }
    if (!drawn) {
        try {
            FillDark(layout, out);
        } catch (...) {
            // Not even a dark picture fits in memory: clear the buffer.
            std::memset(out, 0, layout.Bytes);
        }
    }
}

} // namespace tarnix::codec

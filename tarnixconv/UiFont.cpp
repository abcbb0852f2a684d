#include "UiFont.h"

#include <utility>

namespace tarnix {

ScopedGdiObject CreateFormFont(UINT dpi)
{
    // A proportional serif by family as well as by name: where Times New
    // Roman is missing, the font mapper's stand-in is then of its kind.
    return ScopedGdiObject(CreateFontW(TDpiScale(dpi)(kFormFontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                       VARIABLE_PITCH | FF_ROMAN, kFormFontFace));
}

namespace {

BOOL CALLBACK SetFontOfChild(HWND child, LPARAM font)
{
    SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    return TRUE;
}

} // namespace

void SetFontOfChildren(HWND window, HGDIOBJ font)
{
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EnumChildWindows(window, SetFontOfChild, reinterpret_cast<LPARAM>(font));
}

bool ReplaceFormFont(HWND window, const TDpiScale& scale, ScopedGdiObject& font)
{
    ScopedGdiObject replacement = CreateFormFont(scale.Dpi());
    if (!replacement)
        return false;
    SetFontOfChildren(window, replacement.get());
    font = std::move(replacement);
    return true;
}

} // namespace tarnix

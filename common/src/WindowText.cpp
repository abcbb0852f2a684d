#include <tarnix/WindowText.h>

namespace tarnix {

std::wstring WindowText(HWND window)
{
    // The length is asked first, so no fixed buffer cuts a long text; the
    // read says how much it gave, which is what is kept.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace tarnix

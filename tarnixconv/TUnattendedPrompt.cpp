#include "TUnattendedPrompt.h"

namespace tarnix {

namespace {

constexpr wchar_t kNoOpenDialog[] = L"No file was chosen: nobody is there to choose one (/exit).";
constexpr wchar_t kNoSaveDialog[] = L"No file was chosen to save: nobody is there to choose one (/exit).";

} // namespace

int UnattendedAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

TUnattendedPrompt::TUnattendedPrompt(std::function<void(const std::wstring& text)> record) : record_(std::move(record))
{
}

int TUnattendedPrompt::Message(HWND, const std::wstring& text, const std::wstring& caption, UINT type)
{
    if (record_)
        record_(caption.empty() ? text : caption + L": " + text);
    return UnattendedAnswer(type);
}

bool TUnattendedPrompt::OpenFile(HWND, const TFileDialogRequest&, std::wstring&)
{
    if (record_)
        record_(kNoOpenDialog);
    return false;
}

bool TUnattendedPrompt::SaveFile(HWND, const TFileDialogRequest&, std::wstring&)
{
    if (record_)
        record_(kNoSaveDialog);
    return false;
}

} // namespace tarnix

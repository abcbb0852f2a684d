#include "TSystemPrompt.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace tarnix {

namespace {

// Room for a path of the longest length the file system allows, not just
// MAX_PATH: a longer name chosen in the dialog would otherwise fail it.
constexpr size_t kPathBufferChars = 32768;

using FileDialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEW);

bool RunFileDialog(FileDialogFunction dialog, HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    std::vector<wchar_t> buffer(std::max(kPathBufferChars, request.FileName.size() + 1), L'\0');
    std::copy(request.FileName.begin(), request.FileName.end(), buffer.begin());
    const std::wstring filter = DialogFilter(request.Filter);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = request.Options;
    if (dialog(&ofn) != TRUE)
        return false;
    path.assign(buffer.data());
    return true;
}

} // namespace

std::wstring DialogFilter(std::wstring_view filter)
{
    if (filter.empty())
        return {};
    std::wstring out(filter);
    std::replace(out.begin(), out.end(), L'|', L'\0');
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

int TSystemPrompt::Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

bool TSystemPrompt::OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    return RunFileDialog(GetOpenFileNameW, owner, request, path);
}

bool TSystemPrompt::SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    return RunFileDialog(GetSaveFileNameW, owner, request, path);
}

} // namespace tarnix

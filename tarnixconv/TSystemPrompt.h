// The prompt of the running program: the system's message box and common
// file dialogs.
#pragma once

#include "IPrompt.h"

#include <string>
#include <string_view>

namespace tarnix {

class TSystemPrompt : public IPrompt {
public:
    int Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    bool OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;
    bool SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;
};

// The common dialogs' form of a '|'-separated filter: every '|' becomes a
// NUL and the list ends with two NULs. Empty stays empty (no filter).
std::wstring DialogFilter(std::wstring_view filter);

} // namespace tarnix

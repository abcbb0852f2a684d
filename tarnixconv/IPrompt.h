// The converter's questions to the user: message boxes and the open and
// save dialogs. The windows ask through this interface only, so that the
// program shows the system's dialogs (TSystemPrompt) while tests answer
// from a script, and a run that nobody watches (the command line's /exit)
// answers every question at once without showing it (TUnattendedPrompt:
// "No", "Cancel" or "OK", the text recorded in the run's report). A new
// question asks through here too, and so never waits under /exit.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

// What a file dialog is set up with.
struct TFileDialogRequest {
    // Pairs of label and patterns separated by '|':
    // "AVI Files (*.avi)|*.avi|All Files (*.*)|*.*". Empty: no filter.
    std::wstring Filter;
    // The proposed file name (path) the dialog starts with.
    std::wstring FileName;
    DWORD Options = 0;  // OFN_* flags
};

class IPrompt {
public:
    virtual ~IPrompt() = default;

    // A message box with `type` (MB_* buttons and icon); returns the
    // button chosen (IDYES, IDNO, IDOK, ...).
    virtual int Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = 0;
    // The file-open dialog; true with the chosen path in `path` when the
    // user confirms a file, false when the dialog is cancelled.
    virtual bool OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) = 0;
    // The file-save dialog, the same way.
    virtual bool SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) = 0;
};

} // namespace tarnix

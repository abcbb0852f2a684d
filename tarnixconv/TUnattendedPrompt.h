// The prompt of a run that nobody watches (the command line's /exit): it
// shows nothing and waits for nobody. Every message box is answered at once
// with the answer that changes nothing (UnattendedAnswer: "No" to a
// question, "Cancel" where there is no "No", "OK" to a notice), and its
// text goes to the run's report (the standard error of the console that
// started the program, and the log file beside the outputs). File dialogs
// are cancelled. Every question any window of the program asks goes
// through IPrompt, so this one mechanism keeps all of them from waiting.
#pragma once

#include "IPrompt.h"

#include <functional>
#include <string>

namespace tarnix {

// The button an unattended message box of `type` (MB_OK, MB_YESNO, ...)
// answers with.
int UnattendedAnswer(UINT type);

class TUnattendedPrompt : public IPrompt {
public:
    // `record` gets each message's text with its caption, and a line for
    // each file dialog that was not shown.
    explicit TUnattendedPrompt(std::function<void(const std::wstring& text)> record);

    int Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    bool OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;
    bool SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;

private:
    std::function<void(const std::wstring& text)> record_;
};

} // namespace tarnix

// The prompt of the window tests: answers message boxes and file dialogs
// from a script written before the action, and records every question.
#pragma once

#include "IPrompt.h"

#include <deque>
#include <string>
#include <vector>

namespace tarnix::test {

class TScriptedPrompt : public IPrompt {
public:
    enum class Kind { Message, Open, Save };

    struct Call {
        Kind kind;
        HWND owner = nullptr;
        std::wstring text;     // a message's text
        std::wstring caption;  // a message's caption
        UINT type = 0;         // a message's MB_* flags
        TFileDialogRequest request;
        bool expected = true;  // there was an answer of this kind for it
    };

    // The next question is a message box, answered with `button`.
    void AnswerMessage(int button);
    // The next question is the open (save) dialog; the user picks `path`.
    void AnswerOpen(const std::wstring& path);
    void AnswerSave(const std::wstring& path);
    // The next question is the open (save) dialog; the user cancels it.
    void CancelOpen();
    void CancelSave();

    // Answers not asked for yet.
    size_t Pending() const { return answers_.size(); }
    // Questions that came without an answer of their kind (they got No,
    // Cancel or a cancelled dialog).
    int Unexpected() const;

    std::vector<Call> calls;
    // The message boxes among the calls.
    std::vector<Call> Messages() const;

    int Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) override;
    bool OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;
    bool SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path) override;

private:
    struct Answer {
        Kind kind;
        int button = 0;
        bool accept = false;
        std::wstring path;
    };
    bool Take(Kind kind, Answer& answer);
    bool FileDialog(Kind kind, HWND owner, const TFileDialogRequest& request, std::wstring& path);

    std::deque<Answer> answers_;
};

} // namespace tarnix::test

#include "TScriptedPrompt.h"

#include <algorithm>
#include <iterator>

namespace tarnix::test {

void TScriptedPrompt::AnswerMessage(int button) { answers_.push_back({Kind::Message, button, true, {}}); }
void TScriptedPrompt::AnswerOpen(const std::wstring& path) { answers_.push_back({Kind::Open, 0, true, path}); }
void TScriptedPrompt::AnswerSave(const std::wstring& path) { answers_.push_back({Kind::Save, 0, true, path}); }
void TScriptedPrompt::CancelOpen() { answers_.push_back({Kind::Open, 0, false, {}}); }
void TScriptedPrompt::CancelSave() { answers_.push_back({Kind::Save, 0, false, {}}); }

int TScriptedPrompt::Unexpected() const
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return !c.expected; }));
}

std::vector<TScriptedPrompt::Call> TScriptedPrompt::Messages() const
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [](const Call& c) { return c.kind == Kind::Message; });
    return out;
}

bool TScriptedPrompt::Take(Kind kind, Answer& answer)
{
    if (answers_.empty() || answers_.front().kind != kind)
        return false;
    answer = answers_.front();
    answers_.pop_front();
    return true;
}

int TScriptedPrompt::Message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    Answer answer;
    const bool expected = Take(Kind::Message, answer);
    calls.push_back({Kind::Message, owner, text, caption, type, {}, expected});
    if (!expected)
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
    return answer.button;
}

bool TScriptedPrompt::FileDialog(Kind kind, HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    Answer answer;
    const bool expected = Take(kind, answer);
    calls.push_back({kind, owner, {}, {}, 0, request, expected});
    if (!expected || !answer.accept)
        return false;
    path = answer.path;
    return true;
}

bool TScriptedPrompt::OpenFile(HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    return FileDialog(Kind::Open, owner, request, path);
}

bool TScriptedPrompt::SaveFile(HWND owner, const TFileDialogRequest& request, std::wstring& path)
{
    return FileDialog(Kind::Save, owner, request, path);
}

} // namespace tarnix::test

#include "TMessageBoxWatch.h"

#include <tarnix/WindowText.h>

#include <algorithm>

namespace tarnix::test {

namespace {

// How often the watch looks: a box is closed within this time of appearing.
constexpr DWORD kPollMs = 20;

bool IsDialog(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770" && IsWindowVisible(window) != FALSE;
}

BOOL CALLBACK AddDialog(HWND window, LPARAM found)
{
    if (IsDialog(window))
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

BOOL CALLBACK AddStaticText(HWND child, LPARAM found)
{
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (_wcsicmp(name, L"Static") == 0) {
        std::wstring text = WindowText(child);
        if (!text.empty())
            reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(std::move(text));
    }
    return TRUE;
}

} // namespace

TMessageBoxWatch::TMessageBoxWatch() : threadId_(GetCurrentThreadId()), watcher_([this] { Watch(); }) {}

TMessageBoxWatch::~TMessageBoxWatch()
{
    stop_ = true;
    watcher_.join();
}

std::vector<TSeenMessageBox> TMessageBoxWatch::Seen() const
{
    std::lock_guard guard(lock_);
    return seen_;
}

void TMessageBoxWatch::Watch()
{
    while (!stop_) {
        std::vector<HWND> boxes;
        EnumThreadWindows(threadId_, AddDialog, reinterpret_cast<LPARAM>(&boxes));
        for (HWND box : boxes) {
            {
                std::lock_guard guard(lock_);
                if (std::find(closed_.begin(), closed_.end(), box) != closed_.end())
                    continue;
            }
            TSeenMessageBox seen;
            seen.Caption = WindowText(box);
            std::vector<std::wstring> texts;
            EnumChildWindows(box, AddStaticText, reinterpret_cast<LPARAM>(&texts));
            for (const std::wstring& text : texts)
                seen.Text += (seen.Text.empty() ? L"" : L"\n") + text;
            {
                std::lock_guard guard(lock_);
                seen_.push_back(std::move(seen));
                closed_.push_back(box);
            }
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        Sleep(kPollMs);
    }
}

} // namespace tarnix::test

#include "TRunDisplay.h"

#include <tarnix/WindowText.h>

#include <commctrl.h>

#include <utility>

namespace tarnix {

TRunDisplay::TRunDisplay(HWND window, HWND button, HWND jobBar, HWND runBar, HWND text)
    : window_(window), button_(button ? button : window), jobBar_(jobBar), runBar_(runBar), text_(text)
{
    for (HWND bar : {jobBar_, runBar_})
        SendMessageW(bar, PBM_SETRANGE32, 0, TRunProgress::kBarRange);
}

void TRunDisplay::Begin(std::vector<uint64_t> turnWeights)
{
    running_ = true;
    windowTitle_ = WindowText(window_);
    buttonTitle_ = button_ != window_ ? WindowText(button_) : std::wstring();
    shownPercent_.clear();
    progress_.Start(GetTickCount(), std::move(turnWeights));
    // The task-bar list is the shell's: a system without it (or without
    // its progress, before Windows 7) shows the run in the window only.
    if (!taskbar_) {
        ComPtr<ITaskbarList3> taskbar;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       taskbar.put_void())) &&
            SUCCEEDED(taskbar->HrInit()))
            taskbar_ = std::move(taskbar);
    }
    if (taskbar_)
        taskbar_->SetProgressState(button_, TBPF_NORMAL);
    Show(TRunStep{});
}

void TRunDisplay::Show(const TRunStep& step)
{
    if (!running_)
        return;
    progress_.Update(step, GetTickCount());
    SendMessageW(jobBar_, PBM_SETPOS, progress_.JobBar(), 0);
    SendMessageW(runBar_, PBM_SETPOS, progress_.RunBar(), 0);
    const std::wstring times = progress_.TimesText();
    if (WindowText(text_) != times)
        SetWindowTextW(text_, times.c_str());
    SetTitles(std::to_wstring(progress_.JobPercent()));
    if (taskbar_)
        taskbar_->SetProgressValue(button_, ULONGLONG(progress_.RunBar()), ULONGLONG(TRunProgress::kBarRange));
}

void TRunDisplay::SetTitles(const std::wstring& percent)
{
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    SetWindowTextW(window_, progress_.Title(windowTitle_).c_str());
    if (button_ != window_)
        SetWindowTextW(button_, progress_.Title(buttonTitle_).c_str());
}

void TRunDisplay::End(const TRunResult& result) noexcept
{
    if (!running_)
        return;
    running_ = false;
    try {
        SetWindowTextW(window_, windowTitle_.c_str());
        if (button_ != window_)
            SetWindowTextW(button_, buttonTitle_.c_str());
        if (taskbar_)
            taskbar_->SetProgressState(button_, TBPF_NOPROGRESS);
        progress_.Update(TRunStep{progress_.Step().Turns, progress_.Step().Turns, kNoJob, 0.0}, GetTickCount());
        SendMessageW(runBar_, PBM_SETPOS, progress_.RunBar(), 0);
        SetWindowTextW(text_, progress_.EndText(result).c_str());
        // A run that ends unwatched says so on the task-bar button, until
        // the user comes back to the program.
        const HWND foreground = GetForegroundWindow();
        if (foreground != window_ && foreground != button_) {
            FLASHWINFO flash{sizeof flash, button_, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
            FlashWindowEx(&flash);
        }
    } catch (...) {
        // Only the text's memory can fail here; the run is over all the same.
    }
}

} // namespace tarnix

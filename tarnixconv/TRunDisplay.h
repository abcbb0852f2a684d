// The run as the job list window shows it: a bar for the running job and
// one for the whole run, the times taken and left, the running job's
// percentage in the title of the window and of its task-bar button, the
// run's progress on that button (ITaskbarList3, where the system has it),
// and a flash of the button when a run ends while the program is in the
// background. The numbers are TRunProgress's.
#pragma once

#include "TRunProgress.h"

#include <tarnix/ComPtr.h>

#include <windows.h>

#include <shobjidl.h>

#include <string>
#include <vector>

namespace tarnix {

class TRunDisplay {
public:
    // `window`: the job list window; `button`: the window that has the
    // task-bar button (the application window, or `window` itself). The
    // bars (progress controls) and the text are the window's children.
    TRunDisplay(HWND window, HWND button, HWND jobBar, HWND runBar, HWND text);

    // `turnWeights`: see TRunProgress::Start.
    void Begin(std::vector<uint64_t> turnWeights);
    void Show(const TRunStep& step);
    // The titles come back, the button's progress goes; the text says how
    // the run ended. Throws nothing.
    void End(const TRunResult& result) noexcept;
    const TRunProgress& Progress() const { return progress_; }

private:
    void SetTitles(const std::wstring& percent);

    HWND window_, button_, jobBar_, runBar_, text_;
    std::wstring windowTitle_, buttonTitle_;
    std::wstring shownPercent_;
    ComPtr<ITaskbarList3> taskbar_;
    bool running_ = false;
    TRunProgress progress_;
};

} // namespace tarnix

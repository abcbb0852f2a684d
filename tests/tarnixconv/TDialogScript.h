// Acts in the job edit dialog while it is open. The dialog runs its own
// modal loop inside the handler that opened it, so a step is posted before
// the action that opens the dialog: the dialog's loop is the first to pump
// messages after it, and finds the step once the dialog is up.
//
// A step that leaves the dialog open gets it closed afterwards (counted in
// LeftOpen), and a dialog that opens where none was expected, or that no
// step waits for, is closed too (counted in Unwanted), so that a broken
// handler fails a test instead of hanging it.
#pragma once

#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowText.h>

#include <windows.h>

#include <deque>
#include <functional>
#include <string>

namespace tarnix::test {

class TDialogScript {
public:
    TDialogScript();
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    // Runs `step` with the next job edit dialog, from inside its loop.
    void OnNextDialog(std::function<void(HWND dialog)> step);
    // The next action opens no dialog.
    void ExpectNoDialog();

    int StepsRun() const { return stepsRun_; }
    int Missed() const { return missed_; }  // steps that found no dialog
    int LeftOpen() const { return leftOpen_; }
    int Unwanted() const { return unwanted_; }

    // The job edit dialog open now, or null.
    static HWND OpenDialog();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void RunStep();
    void CheckClosed(HWND dialog);
    void CheckNone();

    std::deque<std::function<void(HWND)>> steps_;
    int stepsRun_ = 0;
    int missed_ = 0;
    int leftOpen_ = 0;
    int unwanted_ = 0;
    ScopedWindow window_;
};

// Small helpers for a step.
void DialogClick(HWND dialog, int id);
bool DialogChecked(HWND dialog, int id);
bool DialogEnabled(HWND dialog, int id);
std::wstring DialogText(HWND dialog, int id);
void DialogSetText(HWND dialog, int id, const std::wstring& text);
using tarnix::WindowText;

} // namespace tarnix::test

// TMainForm, the run and the close: "Run" converts the jobs one after the
// other with the window's messages let through at every progress update;
// "Stop" asks, and closing during a run asks the same and closes once the
// running export has stopped.
#include "TMainForm.h"

#include "ErrorBoundary.h"
#include "TRunDisplay.h"
#include "jobmodel/OutputSizeEstimate.h"

#include <tarnix/MessageLoop.h>
#include <tarnix/WindowText.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tarnix {

namespace {

constexpr wchar_t kStopCaption[] = L"Stop";
constexpr wchar_t kReallyStop[] = L"Really Stop?";
constexpr wchar_t kStopQuestionCaption[] = L"Stop";

} // namespace

void TMainForm::ProcessMessages()
{
    // A quit is kept for the main loop, which ends after the run.
    if (const std::optional<int> quit = PumpMessages([this](MSG& msg) { return PreTranslateMessage(msg); })) {
        quitAfterRun_ = true;
        quitCode_ = *quit;
    }
}

void TMainForm::RunButtonClick() { RunJobs(); }

int TMainForm::RunJobs(TExistingOutputs existing)
{
    if (jobs_.Running())
        return 0;
    TRunChecks checks;
    checks.Existing = existing;
    if (!AskAboutExistingOutputs(checks))
        return 0;
    const std::wstring abortCaption = WindowText(Control(AbortButton));
    Enable(RunButton, false);
    SetWindowTextW(Control(AbortButton), kStopCaption);
    Enable(AddJobButton, false);
    TWaitCursor wait(*this);

    struct TRunEnd {
        TMainForm& form;
        const std::wstring& caption;
        ~TRunEnd()
        {
            // Run again only when there is something to run: jobs may have
            // been deleted during the run.
            form.Enable(RunButton, form.ItemCount() > 0);
            form.Enable(AbortButton, true);
            SetWindowTextW(form.Control(AbortButton), caption.c_str());
            form.Enable(AddJobButton, true);
            form.runDisplay_->End(form.jobs_.LastRun());
            if (form.quitAfterRun_) {
                form.quitAfterRun_ = false;
                PostQuitMessage(form.quitCode_);
            }
            if (form.closeAfterRun_ && form.Handle()) {
                form.closeAfterRun_ = false;
                PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
            }
        }
    } runEnd{*this, abortCaption};
    if (!showProgress_) {
        showProgress_ = true;  // the list makes room for the run's display from now on
        Layout();
    }
    // The run's turns are the jobs that wait, in their order; each weighs
    // by the bytes it is expected to write (at least one, so that every
    // turn moves the bar).
    std::vector<uint64_t> weights;
    for (int i = 0; i < jobs_.Count(); ++i) {
        if (const TConvertJobItem* job = jobs_.At(i); job != nullptr && TJobList::Waits(*job))
            weights.push_back(std::max<uint64_t>(EstimateOutputBytes(*job), 1));
    }
    runDisplay_->Begin(std::move(weights));

    TRunHooks hooks;
    hooks.Export = [this](const TConvertJobItem& job, const ExportHooks& exportHooks) {
        ExportHooks limited = exportHooks;
        limited.SourceLimits = sourceLimits_;  // a hung or stalled source fails its job
        export_(job, pluginList_(), limited);
    };
    hooks.FailureText = ErrorMessage;
    hooks.ProcessMessages = [this] { ProcessMessages(); };
    hooks.Progress = [this](const TRunStep& step) { runDisplay_->Show(step); };
    hooks.BeforeJob = [this, &checks](TJobKey key, const TConvertJobItem& job) {
        return CheckBeforeJob(checks, key, job);
    };
    const int notCompleted = jobs_.Run(hooks).NotCompleted();
    ReportSkippedOutputs(checks);
    return notCompleted;
}

void TMainForm::AbortButtonClick()
{
    if (!jobs_.Running()) {
        // Closing from the button's own click: the window goes once the
        // click is over.
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (prompt_.Message(Handle(), kReallyStop, kStopQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        Enable(AbortButton, false);
        jobs_.RequestAbort();
        // The wait cursor shows already: the run holds it until its end.
    }
}

bool TMainForm::FormCloseQuery()
{
    if (!jobs_.Running())
        return true;
    AbortButtonClick();
    if (jobs_.AbortRequested())
        closeAfterRun_ = true;  // closes once the running export has stopped
    return false;
}

} // namespace tarnix

// The converter's main window, "Tarnix Reader Codec": the list of
// conversion jobs with their output, source and status, "Add Job" (open
// dialog) and dropped files to add jobs, the job edit dialog to review them,
// and "Run", which converts the jobs one after the other and can be stopped.
//
// Everything runs on the window's thread. During a run the export lets the
// window's messages through at every progress update, so that the window
// stays responsive: "Delete Job", editing, the pop-up menu and dropping
// files work in the middle of a conversion. The jobs and the run's rules
// are the job list's (TJobList); the window shows the jobs, one item each.
//
// The class is written in six files by concern: TMainForm.cpp (layout,
// creation, the messages), TMainFormList.cpp (the list's rows following the
// jobs), TMainFormCommands.cpp (the user's commands), TMainFormRun.cpp
// (the run and the close), TMainFormChecks.cpp (what the run checks before
// each job: outputs that exist, the space on their disks) and
// TMainFormQueue.cpp (the job list kept between starts).
#pragma once

#include "export/ExportJob.h"
#include "IPrompt.h"
#include "export/TConvertJobItem.h"
#include "jobmodel/TJobList.h"

#include <tarnix/TDpiScale.h>
#include <tarnix/TFocusMemory.h>
#include <tarnix/TListView.h>
#include <tarnix/TWindow.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tarnix {

class TJobQueueFile;
class TRunDisplay;
class TRXPluginList;

// What the window works with.
struct TMainFormConfig {
    // Message boxes and file dialogs. Required; must outlive the window.
    IPrompt* Prompt = nullptr;
    // The plug-in list. Called at every use: the program's accessor creates
    // the list at its first call and, when that fails, again at the next.
    std::function<TRXPluginList&()> PluginList;
    // Converts one job; empty: tarnix::ExportJob.
    std::function<void(const TConvertJobItem&, TRXPluginList&, const ExportHooks&)> Export;
    // The application window that owns the main window (task-bar button,
    // minimizing); may be null.
    HWND Owner = nullptr;
    // Time limits for the sources of "Add Job" and of the run (see
    // ExportHooks::SourceLimits); the program's are TSourceLimits{}. Empty:
    // sources are opened and read on the window's thread without limits.
    std::optional<TSourceLimits> SourceLimits;
    // The file that keeps the job list between two starts (TJobQueueFile);
    // empty: the list is neither restored nor kept.
    std::wstring QueueFile;
    // The key that keeps the window's size and place between two starts
    // (the program's: HKCU\Software\Tarnix); null: the window opens at
    // its default size and place and keeps nothing. Must outlive the window.
    HKEY PlacementKey = nullptr;
};

// What a run does with a job whose output file exists already.
enum class TExistingOutputs {
    Ask,      // one question for the whole run: replace, skip, or no run
    Replace,  // replace them (the command line's /replace)
    Skip,     // leave them, and the jobs that would write them, alone
};

class TMainForm : public TWindow, private IJobListObserver {
public:
    // Child control identifiers, in creation (and tab) order.
    enum ControlId : int {
        ListView = 101,
        AddJobButton,
        DeleteButton,
        RunButton,
        AbortButton,
        // The run's display under the list (TRunDisplay), shown from the
        // first run on.
        ProgressText,
        JobProgressBar,
        RunProgressBar,
    };
    // The pop-up menu's commands.
    enum MenuId : int {
        N3 = 201,  // "Edit Job(&E)"
        N1,        // "Delete(&D)", shortcut Del
        N4,        // "Run Again(&R)": the job waits for the next run again
    };
    // The list's columns; the last one shows each job's estimated output size.
    enum Column : int { ColumnOutput, ColumnSource, ColumnStatus, ColumnSize };

    // Sizes at 96 DPI; the window has them in proportion to its DPI.
    static constexpr int kWidth = 528;
    static constexpr int kHeight = 300;
    static constexpr int kMinWidth = 526;
    static constexpr int kMinHeight = 300;
    static constexpr wchar_t kWindowClass[] = L"TMainForm";
    // The registry value (under TMainFormConfig::PlacementKey) with the
    // window's last size and place: four 32-bit numbers, left, top, right
    // and bottom of its normal (not minimized or maximized) frame.
    static constexpr wchar_t kPlacementValue[] = L"MainWindowPlace";
    // Several dropped files of which some could not be added: one message.
    static constexpr wchar_t kDropFailedText[] = L"These files could not be added:";
    static constexpr wchar_t kCaption[] = L"Tarnix Reader Codec";
    static constexpr wchar_t kOpenFormat[] = L"Movie Files (%s)|%s";
    static constexpr DWORD kOpenOptions =
        OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;

    // Creates the window, hidden, centred on the screen; its creation runs
    // FormCreate. Throws tarnix::Error when the window cannot be made.
    explicit TMainForm(TMainFormConfig config);
    ~TMainForm() override;

    HWND Control(ControlId id) const;
    HMENU PopupMenu() const { return popupMenu_.get(); }

    // The jobs the list shows, one item each, in their order. Jobs added to
    // or removed from it show in the list at once. A run goes through
    // RunJobs (the Run button's), which sets the buttons for it.
    TJobList& Jobs() { return jobs_; }
    // The job of the list item at index; null when there is none.
    const TConvertJobItem* Job(int index) const { return jobs_.At(index); }
    int ItemCount() const { return jobs_.Count(); }
    bool Running() const { return jobs_.Running(); }
    bool AbortRequested() const { return jobs_.AbortRequested(); }

    // Handles the messages that are pending, then returns (the export calls
    // it at every progress update). Like the message loops, it offers every
    // message to the window's keyboard interface (PreTranslateMessage: Tab
    // between the controls) first.
    void ProcessMessages();

    // Appends a job to the list, as an accepted "Add Job" dialog does.
    void AppendJob(std::unique_ptr<TConvertJobItem> job);
    // Whether a new job must not take `path` as its output: a job of the
    // list writes it, or something of that name is on disk.
    bool OutputTaken(const std::wstring& path) const;
    // Puts the saved list (QueueFile) back, with its statuses; a job that
    // was running when the program ended shows "Interrupted". From then on
    // every change of the list is saved. A file that cannot be read is set
    // aside with a message, and the list starts empty. Nothing without a
    // QueueFile.
    void RestoreSavedJobs();
    // The run that "Run" starts; returns when it is over, with the number
    // of the run's jobs that did not complete (failed, stopped, not reached,
    // deleted, or not started: output in the way, not enough space).
    // Nothing runs, and 0 comes back, while a run is going on or when the
    // user cancels at the question about existing outputs.
    int RunJobs(TExistingOutputs existing = TExistingOutputs::Ask);

private:
    // The wait cursor over the window while at least one holder lives.
    class TWaitCursor {
    public:
        explicit TWaitCursor(TMainForm& form);
        ~TWaitCursor();
        TWaitCursor(const TWaitCursor&) = delete;
        TWaitCursor& operator=(const TWaitCursor&) = delete;

    private:
        TMainForm& form_;
    };

    static constexpr WPARAM kKeyEnter = VK_RETURN;   // 13
    static constexpr WPARAM kKeyDelete = VK_DELETE;  // 46

    static LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    void WindowCreated() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CreateControls();
    // Places every control for the window's client size. At the default
    // size it gives the layout of before the window could be resized; the
    // list's Output and Source columns share any width the list gains.
    void Layout();
    void RestorePlacement();
    void SavePlacement();
    // The layout and font for `dpi`: the font, the list's columns and the
    // controls' places (the window's size is the caller's).
    void ApplyDpi(UINT dpi);
    void Command(int id, int code, HWND control);
    LRESULT Notify(const NMHDR& header);
    void ShowPopupMenu(LPARAM screenPoint);
    bool SetCursorForWindow(LPARAM hitTest);

    // Event handlers.
    void FormCreate();
    void WMDropFiles(HDROP drop);
    void AddJobButtonClick();
    void ListViewDblClick();
    void DeleteButtonClick();
    void ListViewDeletion();
    void ListViewChange();
    bool ListViewKeyDown(WPARAM key);  // true: the key is used up
    void PopupMenuPopup();
    void RunButtonClick();
    void AbortButtonClick();
    bool FormCloseQuery();
    void RunAgainClick();

    // Internal operations.
    void AddJob(const std::wstring& path);
    void RefreshJobItem(int index);

    // The run's checks (TMainFormChecks.cpp). Which jobs of the coming run
    // may replace their existing output, and whether the run goes ahead at
    // all (false: the user cancelled it).
    struct TRunChecks {
        TExistingOutputs Existing = TExistingOutputs::Ask;
        std::set<TJobKey> MayReplace;
        int SkippedForOutput = 0;
    };
    bool AskAboutExistingOutputs(TRunChecks& checks);
    // The Status of a job that is not to be started, or nothing.
    std::optional<std::wstring> CheckBeforeJob(TRunChecks& checks, TJobKey key, const TConvertJobItem& job);
    void ReportSkippedOutputs(const TRunChecks& checks);

    // The saved list (TMainFormQueue.cpp): written after every change once
    // RestoreSavedJobs has run.
    void SaveQueue();
    // The list's rows follow jobs_: row i shows the job at index i.
    void JobAdded(int index) override;
    void JobRemoved(int index) override;
    void JobChanged(int index) override;
    TListView List() const { return TListView(Control(ListView)); }
    int SelectedIndex() const { return List().SelectedIndex(); }
    void Enable(ControlId id, bool enabled);

    IPrompt& prompt_;
    std::function<TRXPluginList&()> pluginList_;
    std::function<void(const TConvertJobItem&, TRXPluginList&, const ExportHooks&)> export_;
    HWND owner_;
    std::optional<TSourceLimits> sourceLimits_;

    // The user agreed to stop in order to close: the window closes when the
    // run is over.
    bool closeAfterRun_ = false;
    // A quit met while a run was pumping messages; given back to the main
    // loop when the run is over.
    bool quitAfterRun_ = false;
    int quitCode_ = 0;
    int waitCursor_ = 0;    // holders of the wait cursor
    TFocusMemory focus_;

    std::wstring openFilter_;    // the open dialog's filter, set by FormCreate
    std::wstring openFileName_;  // the file chosen last, proposed next time

    HKEY placementKey_;
    bool showProgress_ = false;  // the run's display shows (from the first run on)
    std::unique_ptr<TRunDisplay> runDisplay_;

    std::unique_ptr<TJobQueueFile> queue_;
    bool saving_ = false;
    std::string savedText_;          // what the file holds, as last written
    bool saveFailureShown_ = false;  // one message until a save works again

    TJobList jobs_{this};

    // The window's DPI and the form font made for it; both change with
    // WM_DPICHANGED (DpiChanged).
    TDpiScale scale_;
    ScopedGdiObject font_;
    ScopedMenu popupMenu_;
};

} // namespace tarnix

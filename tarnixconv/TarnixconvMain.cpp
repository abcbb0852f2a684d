// tarnixconv: the job converter. Jobs turn source movies, read through
// frame-server plug-ins, into AVI files. The command line (ui/CommandLine.h)
// adds jobs and can run them and end the program.
#include "RegisterBuiltinPlugins.h"
#include "CommandLine.h"
#include "CommandLineJobs.h"
#include "TApplicationWindow.h"
#include "TJobQueueFile.h"
#include "TMainForm.h"
#include "TBatchReport.h"
#include "TSystemPrompt.h"
#include "TUnattendedPrompt.h"
#include "jobmodel/TJobList.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/AviFileRuntime.h>
#include <tarnix/ComScope.h>
#include <tarnix/LibraryLoading.h>
#include <tarnix/MessageLoop.h>
#include <tarnix/Path.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tarnix {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Tarnix";

// The folder of the unattended run's log, as a full path.
std::wstring FullLogFolder(const TCommandLine& options)
{
    TCommandLine full = options;
    for (std::wstring& file : full.Files)
        file = FullPath(file);
    if (!full.OutputFolder.empty())
        full.OutputFolder = FullPath(full.OutputFolder);
    return BatchLogFolder(full);
}

// Each job's outcome into the report: a job that did not complete is an
// error (its status says why), a completed one a note.
void ReportRun(TMainForm& form, int notCompleted, TBatchReport& report)
{
    for (int i = 0; i < form.ItemCount(); ++i) {
        const TConvertJobItem* job = form.Job(i);
        if (job == nullptr)
            continue;
        if (job->Status == kStatusCompleted)
            report.Note(job->Source + L" -> " + job->Output + L": " + job->Status);
        else
            report.Error(job->Source + L": " + job->Status);
    }
    report.Note(L"Run over; exit code " + std::to_wstring(notCompleted));
}

// The plug-in list goes at program end, after the window: it closes any
// source still open and releases the plug-in libraries (unless a source's
// abandoned thread may still use them: see DestroyPluginList).
class TPluginListLifetime {
public:
    TPluginListLifetime() = default;
    ~TPluginListLifetime() { DestroyPluginList(); }
    TPluginListLifetime(const TPluginListLifetime&) = delete;
    TPluginListLifetime& operator=(const TPluginListLifetime&) = delete;
};

int Run(int showCommand)
{
    // COM for the program's one thread, for its whole life: the DirectShow
    // reader's graphs, the shell's dialogs and drops. It goes last, after
    // the plug-in list has closed every source.
    const TComScope com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    // Built-in plug-ins are registered before anything uses the plug-in
    // list (the main window's creation is the first use).
    RegisterBuiltinPlugins();
    TPluginListLifetime pluginList;
    const TCommandLineParse commandLine = ParseCommandLine(CommandLineArguments(GetCommandLineW()));
    const TSourceLimits limits{LimitFromText(_wgetenv(kOpenLimitVariable), kSourceOpenLimitMs),
                               LimitFromText(_wgetenv(kStallLimitVariable), kSourceStallLimitMs)};

    // With /exit nobody answers: every question gets the answer that
    // changes nothing, and what it said goes to the report (standard error
    // and the log file beside the outputs) instead of a window.
    std::unique_ptr<TBatchReport> report;
    if (commandLine.Unattended)
        report = std::make_unique<TBatchReport>(FullLogFolder(commandLine.Options));
    TSystemPrompt systemPrompt;
    TUnattendedPrompt unattendedPrompt([&report](const std::wstring& text) { report->Error(text); });
    IPrompt& prompt = commandLine.Unattended ? static_cast<IPrompt&>(unattendedPrompt) : systemPrompt;
    {
        // AVIFile is initialised before the main window exists and shut
        // down after it is gone; the library comes from the system
        // directory (the program does not import it).
        TAviFileRuntime aviFile;
        TApplicationWindow application(kApplicationTitle);

        TMainFormConfig config;
        config.Prompt = &prompt;
        config.PluginList = []() -> TRXPluginList& { return PluginList(); };
        config.Owner = application.Handle();
        config.SourceLimits = limits;
        // The window's size and place, per user; without the key the window
        // opens at its default place and keeps nothing.
        ScopedRegKey settings;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            settings.put(), nullptr) == ERROR_SUCCESS)
            config.PlacementKey = settings.get();
        // The saved job list, unless the command line says otherwise
        // (/noqueue: a script's run whose jobs are its own).
        const TCommandLine& options = commandLine.Options;
        if (commandLine.Ok && !options.NoQueue)
            config.QueueFile = TJobQueueFile::DefaultPath();
        TMainForm form(std::move(config));
        application.SetMainWindow(form.Handle());

        // A command line that cannot be carried out as a whole is carried
        // out not at all: the message says what is wrong, and the program
        // ends before its window shows.
        std::wstring error = commandLine.Error;
        TCommandLineJobs jobs;
        if (commandLine.Ok) {
            form.RestoreSavedJobs();
            jobs = MakeCommandLineJobs(
                options, PluginList(), [&form](const std::wstring& path) { return form.OutputTaken(path); },
                limits.OpenMs);
            error = jobs.Error;
        }
        if (!commandLine.Ok || !jobs.Ok) {
            const int code = CommandLineFailureCode(commandLine.Options);
            prompt.Message(nullptr, CommandLineErrorMessage(error), TMainForm::kCaption, MB_OK | MB_ICONERROR);
            if (report)
                report->Note(L"Nothing was run; exit code " + std::to_wstring(code));
            return code;
        }
        for (auto& job : jobs.Jobs)
            form.AppendJob(std::move(job));

        application.Show(SW_SHOWNORMAL);
        ShowWindow(form.Handle(), showCommand);
        UpdateWindow(form.Handle());
        int notCompleted = 0;
        if (commandLine.Options.Run) {
            // With /exit the window closes after the run: each job that did
            // not complete, and why, goes to the report.
            notCompleted = form.RunJobs(options.Replace ? TExistingOutputs::Replace : TExistingOutputs::Skip);
            if (report)
                ReportRun(form, notCompleted, *report);
            // Closing asks nothing once the run is over.
            if (commandLine.Options.Exit && IsWindow(form.Handle()))
                PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
        }
        const TLoopEnd end = RunMessageLoop([&form](MSG& msg) { return form.PreTranslateMessage(msg); });
        const int exitCode = end.Reason == TLoopEnd::Quit ? end.QuitCode : 1;
        // The window is gone (its closing ended the loop); AVIFile ends
        // here, then the plug-in list.
        return commandLine.Options.Exit ? notCompleted : exitCode;
    }
}

} // namespace
} // namespace tarnix

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    // Before anything loads a library: system libraries from the system
    // directory only, never a copy beside the program or in the current
    // folder. Where the system cannot (Windows 7 without its update) the
    // current folder is still left out, and the libraries the program
    // loads itself are taken by their full names there.
    tarnix::RestrictLibrarySearchToSystem();
    try {
        return tarnix::Run(showCommand);
    } catch (...) {
        // The main window could not be made; there is nothing to show the
        // error in that would not fail the same way.
        return 1;
    }
}

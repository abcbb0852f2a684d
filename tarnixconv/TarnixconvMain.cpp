// tarnixconv: the job converter. Jobs turn source movies, read through
// frame-server plug-ins, into AVI files. The command line (ui/CommandLine.h)
// adds jobs and can run them and end the program.
#include "RegisterBuiltinPlugins.h"
#include "CommandLine.h"
#include "CommandLineJobs.h"
#include "TApplicationWindow.h"
#include "TJobQueueFile.h"
#include "TMainForm.h"
#include "TSystemPrompt.h"
#include "pluginhost/TRXPluginList.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/ComScope.h>
#include <tarnix/MessageLoop.h>

#include <windows.h>

#include <commctrl.h>
#include <vfw.h>

namespace tarnix {
namespace {

// The plug-in list goes at program end, after the window: it closes any
// source still open and releases the plug-in libraries.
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
    TSystemPrompt prompt;
    const TCommandLineParse commandLine = ParseCommandLine(CommandLineArguments(GetCommandLineW()));
    {
        // AVIFile is initialised before the main window exists and shut
        // down after it is gone.
        TAviFileLibrary aviFile;
        TApplicationWindow application(kApplicationTitle);

        TMainFormConfig config;
        config.Prompt = &prompt;
        config.PluginList = []() -> TRXPluginList& { return PluginList(); };
        config.Owner = application.Handle();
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
            jobs = MakeCommandLineJobs(options, PluginList(),
                                       [&form](const std::wstring& path) { return form.OutputTaken(path); });
            error = jobs.Error;
        }
        if (!commandLine.Ok || !jobs.Ok) {
            prompt.Message(nullptr, CommandLineErrorMessage(error), TMainForm::kCaption,
                           MB_OK | MB_ICONERROR);
            return CommandLineFailureCode(commandLine.Options);
        }
        for (auto& job : jobs.Jobs)
            form.AppendJob(std::move(job));

        application.Show(SW_SHOWNORMAL);
        ShowWindow(form.Handle(), showCommand);
        UpdateWindow(form.Handle());
        int notCompleted = 0;
        if (commandLine.Options.Run) {
            // With /exit the window closes after the run: what did not
            // complete, and why, is said once at its end.
            notCompleted = form.RunJobs(options.Replace ? TExistingOutputs::Replace : TExistingOutputs::Skip,
                                        options.Exit);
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
    try {
        return tarnix::Run(showCommand);
    } catch (...) {
        // The main window could not be made; there is nothing to show the
        // error in that would not fail the same way.
        return 1;
    }
}

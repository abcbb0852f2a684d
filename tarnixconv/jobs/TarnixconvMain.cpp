// tarnixconv: the job converter. Jobs turn source movies, read through
// frame-server plug-ins, into AVI files.
#include "RegisterBuiltinPlugins.h"
#include "jobs/ui/TApplicationWindow.h"
#include "jobs/ui/TMainForm.h"
#include "jobs/ui/TSystemPrompt.h"
#include "pluginhost/TRXPluginList.h"

#include <windows.h>

#include <commctrl.h>
#include <vfw.h>

namespace tarnix {
namespace {

// AVIFile is initialised before the main window exists and shut down after
// it is gone.
class TAviFileLibrary {
public:
    TAviFileLibrary() { AVIFileInit(); }
    ~TAviFileLibrary() { AVIFileExit(); }
    TAviFileLibrary(const TAviFileLibrary&) = delete;
    TAviFileLibrary& operator=(const TAviFileLibrary&) = delete;
};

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
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    // Built-in plug-ins are registered before anything uses the plug-in
    // list (the main window's creation is the first use).
    RegisterBuiltinPlugins();
    TPluginListLifetime pluginList;
    TSystemPrompt prompt;
    {
        TAviFileLibrary aviFile;
        TApplicationWindow application(kApplicationTitle);

        TMainFormConfig config;
        config.Prompt = &prompt;
        config.PluginList = []() -> TRXPluginList& { return PluginList(); };
        config.Owner = application.Handle();
        TMainForm form(std::move(config));
        application.SetMainWindow(form.Handle());

        application.Show(SW_SHOWNORMAL);
        ShowWindow(form.Handle(), showCommand);
        UpdateWindow(form.Handle());
        MSG msg;
        int exitCode = 0;
        for (;;) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) {
                exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
                break;
            }
            if (!form.PreTranslateMessage(msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        // The window is gone (its closing ended the loop); AVIFile ends
        // here, then the plug-in list.
        return exitCode;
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

// codecprefs: edits the built-in defaults of the MPEG-4 codecs installed in
// the Windows system directory.
#include "CodecStore.h"
#include "FormMain.h"

#include <tarnix/LibraryLoading.h>
#include <tarnix/MessageLoop.h>

#include <windows.h>

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    // Before anything loads a library (the controls load the theme
    // library when the window is made): from the system directory only.
    tarnix::RestrictLibrarySearchToSystem();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        codecprefs::TFormMain form(codecprefs::SystemDirectory());
        ShowWindow(form.Handle(), showCommand);
        UpdateWindow(form.Handle());
        // Tab and the arrow keys move between the controls.
        const tarnix::TLoopEnd end =
            tarnix::RunMessageLoop([&form](MSG& msg) { return form.PreTranslateMessage(msg); });
        return end.Reason == tarnix::TLoopEnd::Quit ? end.QuitCode : 1;
    } catch (...) {
        return 1;
    }
}

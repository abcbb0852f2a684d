// codecprefs: edits the built-in defaults of the MPEG-4 codecs installed in
// the Windows system directory.
#include "CodecStore.h"
#include "FormMain.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    try {
        codecprefs::TFormMain form(codecprefs::SystemDirectory());
        ShowWindow(form.Handle(), showCommand);
        UpdateWindow(form.Handle());
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // Tab and the arrow keys move between the controls.
            if (form.Handle() == nullptr || !IsDialogMessageW(form.Handle(), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        return static_cast<int>(msg.wParam);
    } catch (...) {
        return 1;
    }
}

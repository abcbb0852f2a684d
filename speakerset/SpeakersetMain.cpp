// speakerset: shows the AC3/DTS decoder's stored speaker layout and stores
// a new one. The command line is not read.
#include "FormWindow.h"
#include "SpeakerDialog.h"

#include <tarnix/LibraryLoading.h>

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    // Before anything loads a library (the controls load the theme
    // library when the dialog is made): from the system directory only.
    tarnix::RestrictLibrarySearchToSystem();
    try {
        speakerset::TSpeakerDialog* dialog = speakerset::TSpeakerDialog::NewSpeakerDialog(instance);
        speakerset::TFormWindow::Run(dialog->Window(), showCommand);
        return 0;
    } catch (...) {
        // The tool reports nothing; the exit code tells a caller it failed.
        return 1;
    }
}

// The program's one dialog: seven speaker layouts to choose from, OK to
// store the choice in the decoder's registry key, Cancel to leave it.
#pragma once

#include "FormWindow.h"
#include "SpeakerChoices.h"
#include "SpeakerStore.h"

#include <windows.h>

#include <array>

namespace speakerset {

inline constexpr wchar_t kDialogCaption[] = L"AC3/DTS Decoder Configuration";
// The window icon's resource name in the program's resources.
inline constexpr wchar_t kFormIconName[] = L"FORM_ICON1";

class TSpeakerDialog {
public:
    // Builds the dialog (hidden) with its controls, shows the stored setting
    // in it and returns it. The dialog belongs to its window and goes when
    // the window is destroyed. `instance` holds the icon resource; `store`
    // is where the setting is read and written.
    static TSpeakerDialog* NewSpeakerDialog(HINSTANCE instance, TSpeakerStore store = TSpeakerStore());

    TSpeakerDialog(const TSpeakerDialog&) = delete;
    TSpeakerDialog& operator=(const TSpeakerDialog&) = delete;

    HWND Window() const noexcept { return form_->Handle(); }

    // Sets the window icon and checks the choice of the stored pair (none
    // for a pair outside the table).
    void ReadSpeakerSetting();
    // Stores the checked choice's pair (1, 1 with none checked) and closes
    // the window, whether or not the store could be written; a key that
    // refused the write is named first in a message box, with the system's
    // reason.
    void OkClick();
    // Closes the window and writes nothing.
    void CancelClick();

private:
    TSpeakerDialog(HINSTANCE instance, TSpeakerStore store) : instance_(instance), store_(std::move(store)) {}

    void BuildControls();

    HINSTANCE instance_;
    TSpeakerStore store_;
    TFormWindow* form_ = nullptr;  // owns this dialog
    HWND okButton_ = nullptr;
    HWND cancelButton_ = nullptr;
    HWND groupBox_ = nullptr;
    std::array<HWND, kChoiceCount> choiceBoxes_{};  // indexed as kSpeakerChoices
};

} // namespace speakerset

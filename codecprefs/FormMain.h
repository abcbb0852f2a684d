// The program's one window, "Zentrope": a warning, the keyframe interval,
// the compression control and the data rate of the chosen codec, the
// three codecs as a choice, and "Apply". Choosing a codec loads its stored
// settings; "Apply" writes the shown ones into its file.
#pragma once

#include "CodecStore.h"

#include <tarnix/TDpiScale.h>
#include <tarnix/TFocusMemory.h>
#include <tarnix/TWindow.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace codecprefs {

// Child control identifiers (also the order of the layout table's rows
// within each parent). They start above IDOK and IDCANCEL, which the
// dialog manager sends for Enter and Escape.
enum ControlId : int {
    PanelTitle = 100,
    Label5,
    Label6,
    Label7,
    Label8,
    GroupBoxOptions,
    Label3,
    EditKeyFrame,
    Label4,
    GroupBoxCompressionControl,
    Label1,
    LabelCompressionControl,
    Label2,
    ScrollBarQuality,
    GroupBoxDataRate,
    LabelDataRate,
    ScrollBarDataRate,
    GroupBoxCodecs,
    RadioButtonMPEG4,
    RadioButtonDivXLo,
    RadioButtonDivXFast,
    ButtonApplay,
    ControlIdEnd
};

class TFormMain : public tarnix::TWindow {
public:
    // At 96 DPI; the window has them in proportion to its DPI.
    static constexpr int kClientWidth = 324;
    static constexpr int kClientHeight = 381;

    // Creates the window, hidden, with every control in its start state.
    // The codec files are looked for in codecDirectory when the window is
    // first activated. Throws tarnix::Error when the window cannot be made.
    explicit TFormMain(std::string codecDirectory);
    ~TFormMain() override;

    HWND Control(ControlId id) const;

    // The two transfers between codec `codecIndex` (0 to 2) and the window.
    // Each is true when the file was opened, every byte moved and the file
    // closed; an index past the codecs is false and does nothing.
    //
    // Reads the codec's three settings from its file and shows them (the
    // scroll bars clamp to their ranges); a failed read shows nothing.
    bool ShowCodecSettings(std::uint8_t codecIndex);
    // Writes the shown settings into the codec's file; a keyframe text that
    // is not a number writes the keyframe of the last successful read and
    // shows it instead. A failed write keeps what it wrote before failing;
    // `systemError` as TCodecStore::Write gives it.
    bool ApplyCodecSettings(std::uint8_t codecIndex, std::uint32_t* systemError = nullptr);

    // The availability scan: enables the codecs whose files exist, chooses
    // the first and shows its settings.
    void AvailableCodecs();

    const TCodecStore& Store() const { return store_; }

private:
    struct TScrollSetting {
        ControlId Id;
        int Min;
        int Max;
        int SmallChange;
        int LargeChange;
        int Position;
        void (TFormMain::*Change)();
    };

    void WindowCreated() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void WindowDestroyed() noexcept override;
    void Command(int id, int code);
    void Activated(WPARAM wParam);

    // Event handlers.
    void FormActivate();
    void RadioButtonMPEG4Click();
    void RadioButtonDivXLoClick();
    void RadioButtonDivXFastClick();
    void ButtonApplayClick();
    // A codec file that refused the settings: a message box names the file
    // and the system's reason.
    void ReportWriteError(int codecIndex, std::uint32_t systemError);
    void ScrollBarDataRateChange();
    void ScrollBarQualityChange();
    void EditKeyFrameChange();

    // Checks codec button `index` (0 to 2) unless it is checked already;
    // turning it from unchecked to checked runs its click handler, whether
    // the user or the program did it.
    void CheckCodecButton(int index);
    bool CodecButtonChecked(int index) const;
    void CodecChosen(int index);

    TScrollSetting& Scroll(ControlId id);
    void ScrollBarScroll(HWND bar, int code, int thumbPosition);
    // Moves a scroll bar (clamped to its range); a change runs its change
    // handler.
    void SetScrollPosition(ControlId id, int position);

    // Sets the keyframe text; a change runs EditKeyFrameChange once.
    void SetKeyFrameText(const std::wstring& text);
    std::wstring KeyFrameText() const;
    void SetLabelText(ControlId id, const std::wstring& text);

    // The fonts and the controls' places for `dpi` (the window's size is
    // the caller's).
    void ApplyDpi(UINT dpi);
    void PlaceControls();
    // Widens the labels whose text does not fit their place at this DPI.
    void FitLabels();

    void EnableApply();
    void DisableApply();

    std::string codecDirectory_;
    TCodecStore store_;
    // Keyframe value of the last successful read; written instead of a
    // keyframe text that is not a number.
    std::uint8_t LastKeyFrame = 8;
    // Set by the scan when no codec file was found; "Apply" then stays off.
    bool NoCodecFound = false;
    bool activated_ = false;
    bool settingKeyFrameText_ = false;
    int checked_ = -1;      // the checked codec button's index, -1 for none
    tarnix::TFocusMemory focus_;

    std::array<TScrollSetting, 2> scrolls_;

    // The window's DPI and the fonts made for it; WM_DPICHANGED changes all
    // three (ApplyDpi).
    tarnix::TDpiScale scale_;
    tarnix::ScopedGdiObject font_;
    tarnix::ScopedGdiObject boldFont_;
    std::array<HWND, ControlIdEnd - PanelTitle> controls_{};
};

} // namespace codecprefs

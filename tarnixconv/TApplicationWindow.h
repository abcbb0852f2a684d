// The program's own window behind its main window: it carries the
// application's title, which the task bar shows ("Tarnix Reader Codec 変換"),
// while the main window keeps its own caption. The window has no size, so
// nothing of it shows but its task-bar button; the main window is owned by
// it and so gets no button of its own. Minimizing, restoring from the task
// bar and closing from the task bar are handed to the main window.
#pragma once

#include <tarnix/TWindow.h>

#include <windows.h>

#include <string>

namespace tarnix {

inline constexpr wchar_t kApplicationTitle[] = L"Tarnix Reader Codec 変換";

class TApplicationWindow : public TWindow {
public:
    // Creates the window, hidden. Throws tarnix::Error when it cannot.
    explicit TApplicationWindow(const std::wstring& title);
    ~TApplicationWindow() override;

    // The window that activation and closing go to.
    void SetMainWindow(HWND main) { main_ = main; }
    // Shows the task-bar button (before the main window is shown).
    void Show(int showCommand);

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND main_ = nullptr;
};

} // namespace tarnix

// The player's own window for when the system's AVI player cannot show a
// file: the frames of its video stream, read through AVIFile
// (AVIStreamGetFrame, as every program on AVIFile reads them), shown one
// after the other at the stream's rate, then the window closes.
#pragma once

#include <tarnix/AviFileHandles.h>
#include <tarnix/TWindow.h>

#include <windows.h>
#include <vfw.h>

#include <string>

namespace tarnix::player {

class TFrameWindow : public TWindow {
public:
    // Opens the file's first video stream; Opened() says whether it worked.
    explicit TFrameWindow(const std::wstring& path);
    ~TFrameWindow() override;

    bool Opened() const { return bool(frames_); }
    // Shows every frame and returns when the last one has been shown or the
    // window was closed; the number of frames AVIStreamGetFrame refused.
    int Play();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void TimerTick();
    void Paint();

    std::wstring path_;
    // In this order, so that they are given back frames first.
    ScopedAviFile file_;
    ScopedAviStream stream_;
    ScopedAviGetFrame frames_;
    long length_ = 0;
    UINT intervalMs_ = 40;
    long current_ = -1;
    const BITMAPINFOHEADER* picture_ = nullptr;
    int refused_ = 0;
};

} // namespace tarnix::player

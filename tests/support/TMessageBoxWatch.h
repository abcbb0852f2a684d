// Watches the calling thread for message boxes while it lives: each box
// that the thread shows (a dialog of class #32770) is read, caption and
// texts, and closed with OK from a thread of the watch's own, so that a
// handler that shows a box inside its own modal loop can be tested
// without hanging. Read what was seen after the action that showed it.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnix::test {

struct TSeenMessageBox {
    std::wstring Caption;
    std::wstring Text;  // the box's static texts, joined by line breaks
};

class TMessageBoxWatch {
public:
    TMessageBoxWatch();
    ~TMessageBoxWatch();
    TMessageBoxWatch(const TMessageBoxWatch&) = delete;
    TMessageBoxWatch& operator=(const TMessageBoxWatch&) = delete;

    std::vector<TSeenMessageBox> Seen() const;

private:
    void Watch();

    const DWORD threadId_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<TSeenMessageBox> seen_;
    std::vector<HWND> closed_;
    std::thread watcher_;
};

} // namespace tarnix::test

// The sources being opened anywhere in the process. A source that leads
// back to this codec (a movie whose video is decoded by it, named by one of
// its own reference frames, on DirectShow's threads or any other) would
// open itself again and again; a second open of a source that is still
// being opened waits a little for the first to finish and is refused when
// it does not, so that a loop ends instead of hanging.
#pragma once

#include <string>

namespace tarnix::codec {

class TOpeningSources {
public:
    // Marks `source` (a full path, compared without case) as being opened
    // for the object's life; Entered() is false when another open of it did
    // not end within `waitMs`.
    TOpeningSources(const std::wstring& source, unsigned waitMs);
    ~TOpeningSources();

    TOpeningSources(const TOpeningSources&) = delete;
    TOpeningSources& operator=(const TOpeningSources&) = delete;

    bool Entered() const { return entered_; }

    // How long a second open of the same source waits: longer than the
    // DirectShow reader takes to open a movie, shorter than its 10-second
    // wait for a first picture, so that an open in a loop fails before the
    // open it came from gives up.
    static constexpr unsigned kWaitMs = 5000;

private:
    std::wstring key_;
    bool entered_ = false;
};

} // namespace tarnix::codec

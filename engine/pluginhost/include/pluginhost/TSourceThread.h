// A source opened, read and closed on a thread of its own, each call with a
// time limit, so that a plug-in (or the platform underneath it) that never
// returns cannot hold its caller. A damaged movie can stop the platform's
// parser inside the DirectShow reader's open; a source can stop delivering
// in the middle of a conversion. The caller waits for each call at most its
// limit and then goes on without it.
//
// A call that runs out of time cannot be interrupted: its thread is
// abandoned. What that costs: the thread, the source's handle and whatever
// the plug-in holds for it stay until the call returns, if it ever does
// (then the thread closes the source and ends by itself); until then the
// plug-in's library stays loaded, and the program's plug-in list is never
// destroyed (DestroyPluginList leaves it to the process's end), since the
// thread may still use both. Every later call of an abandoned source fails
// at once. Nothing the caller owns is touched by the thread after the
// caller has gone on: reads go into a buffer of the thread's own and are
// copied out when they come back in time.
//
// Everything a source does happens on its one thread: the open, every read
// and the close (the DirectShow reader's graphs belong to the thread that
// made them).
#pragma once

#include "TRXFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarnix {

class TRXPluginList;

// How long an open may take before the file counts as one that cannot be
// opened: far beyond the slowest legitimate open seen (a first DirectShow
// open with the graph's build and the platform's decoders loading: about
// 3 s), and short enough that a batch of damaged files gets on.
inline constexpr uint32_t kSourceOpenLimitMs = 30000;
// How long a conversion's source may deliver nothing (no picture and no
// sound) before its job fails: three times the DirectShow reader's own wait
// for one sample (10 s), so that the reader's time-outs are seen first.
inline constexpr uint32_t kSourceStallLimitMs = 30000;

// The limits of a source's calls.
struct TSourceLimits {
    uint32_t OpenMs = kSourceOpenLimitMs;
    uint32_t StallMs = kSourceStallLimitMs;
};

// Why an open that ran out of time failed, after the list's "cannot open"
// message and " - "; %s is the limit ("30 s", "500 ms").
inline constexpr const wchar_t* kMsgOpenTimedOut = L"the open did not finish within %s";

// A limit as the messages give it: whole seconds as "30 s", else "1500 ms".
std::wstring LimitText(uint32_t limitMs);

class TSourceThread {
public:
    // Opens fileName through list (Open, with kinds) on a new thread and
    // waits at most limitMs. Throws what Open throws (ERXFileError) when the
    // plug-ins refuse the file, ERXFileError kMsgOpenTimedOut when time runs
    // out ("ファイル %s は開けません - the open did not finish within
    // 30 s"; the thread is then abandoned), and tarnix::Error when no thread
    // can be started. `soundTrack` is Open's.
    TSourceThread(TRXPluginList& list, const std::wstring& fileName, uint32_t kinds, uint32_t limitMs,
                  int soundTrack = 0);
    // Closes the source on its thread and waits for the thread's end, at
    // most the open's limit; an abandoned source is left to its thread.
    ~TSourceThread();

    TSourceThread(const TSourceThread&) = delete;
    TSourceThread& operator=(const TSourceThread&) = delete;

    // What the open found (TRXFile's fields). Valid while this object lives.
    const TRXFile& File() const { return *file_; }

    // TRXFile::Read on the thread: a TRX_FrameRequest for video (its buffer
    // |Pitch| bytes a row, File().Video.Height rows), a TRX_SampleRequest for
    // audio (its BufferBytes). Waits at most limitMs. The plug-in's result,
    // with the picture or samples and the request's fields in the caller's
    // request, when the read came back in time; the buffer is written only
    // when the result is 0. A fault inside the plug-in raises tarnix::Error
    // as TRXFile::Read does. Nothing when time ran out: the source is then
    // abandoned, and nothing comes back from any later call either.
    std::optional<int32_t> Read(uint32_t kind, void* request, uint32_t extra, uint32_t limitMs);

    bool Abandoned() const noexcept { return abandoned_; }

    // Abandoned threads still inside a call (of every source of the
    // process).
    static int AbandonedStillRunning() noexcept;

    struct TShared;

private:
    std::shared_ptr<TShared> shared_;
    const TRXFile* file_ = nullptr;
    bool abandoned_ = false;
};

} // namespace tarnix

// The report of a run that nobody watches (the command line's /exit):
// errors go to the standard error of whoever started the program, and
// every event (errors, each job's outcome, the exit code) to a plain UTF-8
// log file beside the outputs, one line each with the local time, appended.
//
// Standard error, for a GUI program: a handle the parent gave (a
// redirection: `tarnixconv.exe ... 2>err.txt` from cmd, a pipe of a script,
// and under Wine the Unix shell's own redirection of `wine tarnixconv.exe
// ... 2>err.txt`, which Wine hands over as the standard handles), else the
// console of the parent process (AttachConsole: `start /wait` from a
// console, a batch file) when it has one; else nothing.
#pragma once

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <string>

namespace tarnix {

// A local time, to the second.
struct TLogTime {
    int Year, Month, Day, Hour, Minute, Second;
};

// One line of the log file in UTF-8: "2026-12-25 09:41:07  text\r\n", the
// text's line breaks (and tabs) turned into blanks so that each event is
// one line.
std::string BatchLogLine(const TLogTime& time, const std::wstring& text);

class TBatchReport {
public:
    // `logFolder` empty: no log file.
    explicit TBatchReport(const std::wstring& logFolder);
    TBatchReport(const TBatchReport&) = delete;
    TBatchReport& operator=(const TBatchReport&) = delete;

    // An error: to standard error (as it is, with its line breaks) and its
    // first paragraph (up to the first empty line) to the log.
    void Error(const std::wstring& text);
    // An event that is no error: to the log only.
    void Note(const std::wstring& text);

    const std::wstring& LogPath() const { return logPath_; }

private:
    void WriteError(const std::wstring& text);
    void WriteLog(const std::wstring& text);

    std::wstring logPath_;
    HANDLE error_ = nullptr;  // the parent's, not ours to close
    ScopedHandle console_;    // CONOUT$ of the parent's console, when attached
};

} // namespace tarnix

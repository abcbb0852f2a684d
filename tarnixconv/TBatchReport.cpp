#include "TBatchReport.h"

#include "CommandLine.h"

#include <tarnix/TextConversion.h>

#include <cstdio>

namespace tarnix {

namespace {

bool IsUsable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::string Utf8(const std::wstring& text) { return text::ToUtf8(text); }

void WriteAll(HANDLE handle, const std::string& bytes)
{
    DWORD written = 0;
    WriteFile(handle, bytes.data(), DWORD(bytes.size()), &written, nullptr);
}

void WriteText(HANDLE handle, const std::wstring& text)
{
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) == TRUE) {
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), DWORD(text.size()), &written, nullptr);
        return;
    }
    WriteAll(handle, Utf8(text));
}

} // namespace

std::string BatchLogLine(const TLogTime& time, const std::wstring& text)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d  ", time.Year, time.Month, time.Day, time.Hour,
                  time.Minute, time.Second);
    std::wstring line;
    line.reserve(text.size());
    for (wchar_t c : text) {
        const bool breaks = c == L'\r' || c == L'\n' || c == L'\t';
        if (!breaks)
            line += c;
        else if (!line.empty() && line.back() != L' ')
            line += L' ';
    }
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    return stamp + Utf8(line) + "\r\n";
}

TBatchReport::TBatchReport(const std::wstring& logFolder)
{
    if (!logFolder.empty()) {
        logPath_ = logFolder;
        if (logPath_.back() != L'\\' && logPath_.back() != L'/')
            logPath_ += L'\\';
        logPath_ += kBatchLogName;
    }
    const HANDLE given = GetStdHandle(STD_ERROR_HANDLE);
    if (IsUsable(given)) {
        error_ = given;
    } else if (AttachConsole(ATTACH_PARENT_PROCESS) == TRUE) {
        console_.reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
        if (console_)
            error_ = console_.get();
    }
}

void TBatchReport::Error(const std::wstring& text)
{
    WriteError(text);
    // The log keeps the message's first paragraph: what went wrong, not the
    // usage text that follows a command-line error.
    WriteLog(text.substr(0, text.find(L"\n\n")));
}

void TBatchReport::Note(const std::wstring& text) { WriteLog(text); }

void TBatchReport::WriteError(const std::wstring& text)
{
    if (!error_)
        return;
    std::wstring line = L"tarnixconv: " + text;
    if (line.back() != L'\n')
        line += L"\r\n";
    WriteText(error_, line);
}

void TBatchReport::WriteLog(const std::wstring& text)
{
    if (logPath_.empty())
        return;
    // Opened for each line and closed again: every line is on disk as soon
    // as it is written, whatever happens to the program afterwards.
    const ScopedHandle file(CreateFileW(logPath_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WriteAll(file.get(), BatchLogLine({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, text));
}

} // namespace tarnix

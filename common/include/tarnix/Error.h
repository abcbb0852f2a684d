// The programs' failures: an exception that carries a fixed message. The
// message is kept as UTF-16 so that the Japanese texts survive any ANSI code
// page on their way to a message box or a status column.
#pragma once

#include <exception>
#include <string>

namespace tarnix {

class Error : public std::exception {
public:
    explicit Error(std::wstring message) : message_(std::move(message)) {}

    const std::wstring& Message() const noexcept { return message_; }
    // UTF-8 form, for test output and diagnostics.
    const char* what() const noexcept override;

private:
    std::wstring message_;
    mutable std::string utf8_;
};

// The silent abort: a user's Stop. It carries no message; whoever catches
// it shows nothing (the converter shows "Interrupted by User").
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

} // namespace tarnix

// The suite's exceptions. Every exception the programs and engines throw
// derives from Exception; a failure that has something to say is an Error,
// which carries a fixed message. The message is kept as UTF-16 so that the
// Japanese texts survive any ANSI code page on their way to a message box,
// a status column or an error picture.
#pragma once

#include <exception>
#include <string>

namespace tarnix {

// The root of the suite's exceptions.
class Exception : public std::exception {
};

class Error : public Exception {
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
class EAbort : public Exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

// The text a failure shows: an Error its message, out of memory "Out of
// memory", any other standard exception its what() read as UTF-8.
std::wstring ErrorMessage(std::exception_ptr error);

} // namespace tarnix

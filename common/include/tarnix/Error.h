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

inline const char* Error::what() const noexcept
{
    if (utf8_.empty()) {
        for (size_t i = 0; i < message_.size(); ++i) {
            unsigned c = message_[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < message_.size()) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unsigned(message_[++i]) - 0xDC00);
            }
            if (c < 0x80) {
                utf8_ += char(c);
            } else if (c < 0x800) {
                utf8_ += char(0xC0 | (c >> 6));
                utf8_ += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                utf8_ += char(0xE0 | (c >> 12));
                utf8_ += char(0x80 | ((c >> 6) & 0x3F));
                utf8_ += char(0x80 | (c & 0x3F));
            } else {
                utf8_ += char(0xF0 | (c >> 18));
                utf8_ += char(0x80 | ((c >> 12) & 0x3F));
                utf8_ += char(0x80 | ((c >> 6) & 0x3F));
                utf8_ += char(0x80 | (c & 0x3F));
            }
        }
    }
    return utf8_.c_str();
}

} // namespace tarnix

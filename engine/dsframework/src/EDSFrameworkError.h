// A failure inside the framework (a refused interface conversion, a missing
// argument, an index out of range); ComGuard reports it as E_FAIL. One of
// the programs' failures, so whoever catches those catches it with its
// message.
#pragma once

#include <tarnix/Error.h>

#include <string>

namespace tarnix {

class EDSFrameworkError : public Error {
public:
    // The framework's messages are ASCII.
    explicit EDSFrameworkError(const std::string& message) : Error(std::wstring(message.begin(), message.end())) {}
};

} // namespace tarnix

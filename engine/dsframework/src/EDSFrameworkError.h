// A failure inside the framework (a refused interface conversion, a missing
// argument, an index out of range); ComGuard reports it as E_FAIL.
#pragma once

#include <stdexcept>

namespace tarnix {

class EDSFrameworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnix

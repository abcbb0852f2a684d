// One check of a COM result: a failure code raises the suite's error, or
// an error type of the caller's derived from it, with the text that
// `describe` gives for the code. Success codes (S_FALSE among them) pass;
// where S_FALSE means something, the caller compares it first.
#pragma once

#include <tarnix/Error.h>

#include <winerror.h>

#include <string>
#include <type_traits>

namespace tarnix {

template <class E = Error, class Describe>
void CheckHResult(HRESULT result, Describe&& describe)
{
    static_assert(std::is_base_of_v<Error, E>, "the suite's errors derive from tarnix::Error");
    if (FAILED(result))
        throw E(std::wstring(describe(result)));
}

} // namespace tarnix

#include "FailureText.h"

#include "CodecMessages.h"

#include <tarnix/Error.h>
#include <tarnix/Format.h>

namespace tarnix::codec {

std::wstring InternalFailureText(std::exception_ptr error)
{
    return Format(kMsgInternal, {ErrorMessage(error)});
}

} // namespace tarnix::codec

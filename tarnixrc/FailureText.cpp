#include "FailureText.h"

#include "CodecMessages.h"

#include <tarnix/Error.h>
#include <tarnix/Format.h>
#include <tarnix/TextConversion.h>

namespace tarnix::codec {

std::wstring InternalFailureText(const std::exception& error)
{
    std::wstring text;
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        text = own->Message();
    } else {
        const char* what = error.what();
        if (what)
            text = text::FromUtf8(what);
    }
    return Format(kMsgInternal, {text});
}

} // namespace tarnix::codec

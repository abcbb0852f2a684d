#include <tarnix/Error.h>

#include <tarnix/TextConversion.h>

namespace tarnix {

const char* Error::what() const noexcept
{
    if (utf8_.empty())
        utf8_ = text::ToUtf8(message_);
    return utf8_.c_str();
}

} // namespace tarnix

#include <tarnix/Error.h>

#include <tarnix/TextConversion.h>

#include <new>

namespace tarnix {

namespace {

constexpr wchar_t kOutOfMemory[] = L"Out of memory";
constexpr wchar_t kUnknownError[] = L"Unknown error";

} // namespace

const char* Error::what() const noexcept
{
    if (utf8_.empty())
        utf8_ = text::ToUtf8(message_);
    return utf8_.c_str();
}

std::wstring ErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& e) {
        const char* what = e.what();
        return what ? text::FromUtf8(what) : std::wstring();
    } catch (...) {
        return kUnknownError;
    }
}

} // namespace tarnix

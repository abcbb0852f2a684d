#include <tarnix/TextConversion.h>

#include <windows.h>

#include <algorithm>

namespace tarnix::text {

namespace {

int Length(size_t size) { return static_cast<int>(size); }

// codePage's spelling of text with the given flags; usedDefault (when
// asked for) says whether some character had none. Empty on failure.
std::string Narrow(UINT codePage, DWORD flags, std::wstring_view text, BOOL* usedDefault)
{
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(codePage, flags, text.data(), Length(text.size()), nullptr, 0, nullptr, usedDefault);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), Length(text.size()), out.data(), n, nullptr, usedDefault);
    return out;
}

std::wstring Widen(UINT codePage, std::string_view text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), Length(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), Length(text.size()), out.data(), n);
    return out;
}

} // namespace

std::optional<std::string> ExactAnsi(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    // WC_NO_BEST_FIT_CHARS: "ä" must not turn into "a" and name another file.
    BOOL usedDefault = FALSE;
    std::string out = Narrow(CP_ACP, WC_NO_BEST_FIT_CHARS, text, &usedDefault);
    if (out.empty() || usedDefault)
        return std::nullopt;
    return out;
}

std::string LenientAnsi(std::wstring_view text) { return Narrow(CP_ACP, 0, text, nullptr); }

std::wstring FromAnsi(std::string_view text) { return Widen(CP_ACP, text); }

std::wstring FromAnsiField(const char* field, size_t size)
{
    return FromAnsi(std::string_view(field, static_cast<size_t>(std::find(field, field + size, '\0') - field)));
}

void ToWideField(std::string_view text, wchar_t* field, size_t size) noexcept
{
    if (size == 0)
        return;
    text = text.substr(0, text.find('\0'));
    int written = 0;
    if (!text.empty()) {
        // Room 0 would make the call measure instead of convert.
        const int room = Length(size - 1);
        written = room > 0 ? MultiByteToWideChar(CP_ACP, 0, text.data(), Length(text.size()), field, room) : 0;
        if (written == 0) {
            // Too long; a failed conversion may have left part of it behind.
            std::fill(field, field + size, L'\0');
            return;
        }
    }
    field[written] = L'\0';
}

std::wstring FromUtf8(std::string_view text) { return Widen(CP_UTF8, text); }

std::string ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, 0, text, nullptr); }

} // namespace tarnix::text

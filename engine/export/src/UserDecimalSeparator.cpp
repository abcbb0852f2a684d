// The one Windows call behind the progress texts.
#include "ProgressText.h"

#include <windows.h>

namespace tarnix {

std::wstring UserDecimalSeparator()
{
    // LOCALE_SDECIMAL has at most three characters and the NUL.
    wchar_t buffer[8] = {};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, int(std::size(buffer)));
    if (n <= 1)
        return L".";
    return std::wstring(buffer, size_t(n - 1));
}

} // namespace tarnix

#include "FreeOutputName.h"

#include <tarnix/Path.h>

#include <cwctype>

namespace tarnix {

std::wstring NumberedOutputName(std::wstring_view proposed, int number)
{
    const std::wstring_view extension = FileExtension(proposed);
    std::wstring out(proposed.substr(0, proposed.size() - extension.size()));
    out += L'-';
    out += std::to_wstring(number);
    out += extension;
    return out;
}

std::wstring FreeOutputName(std::wstring_view proposed, const std::function<bool(const std::wstring&)>& taken)
{
    std::wstring name(proposed);
    if (!taken(name))
        return name;
    for (int number = 2; number <= kMaxOutputNumber; ++number) {
        std::wstring candidate = NumberedOutputName(proposed, number);
        if (!taken(candidate))
            return candidate;
    }
    return name;
}

bool SameOutputPath(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

} // namespace tarnix

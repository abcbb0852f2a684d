#include "OpenDialogFilter.h"

namespace tarnix {

namespace {

constexpr wchar_t kAllFiles[] = L"All Files (*.*)|*.*";

} // namespace

std::wstring OpenDialogFilter(std::wstring_view pluginFilter)
{
    std::wstring filter(pluginFilter);
    if (!filter.empty())
        filter += L'|';
    filter += L"Movie Files (";
    filter += kMovieFilePatterns;
    filter += L")|";
    filter += kMovieFilePatterns;
    filter += L'|';
    filter += kAllFiles;
    return filter;
}

} // namespace tarnix

#include "FilterText.h"

namespace tarnix::filtertext {

std::wstring Trim(std::wstring_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] <= L' ')
        ++begin;
    while (end > begin && text[end - 1] <= L' ')
        --end;
    return std::wstring(text.substr(begin, end - begin));
}

std::vector<std::wstring> ParsePatterns(std::wstring_view fileFilter)
{
    std::vector<std::wstring> patterns;
    size_t part = 0, pos = 0;
    while (pos <= fileFilter.size()) {
        size_t bar = fileFilter.find(L'|', pos);
        if (bar == std::wstring_view::npos)
            bar = fileFilter.size();
        if (part % 2 == 1) {  // every second part is a pattern list
            std::wstring_view list = fileFilter.substr(pos, bar - pos);
            size_t p = 0;
            while (p <= list.size()) {
                size_t semi = list.find(L';', p);
                if (semi == std::wstring_view::npos)
                    semi = list.size();
                std::wstring piece = Trim(list.substr(p, semi - p));
                if (!piece.empty())
                    patterns.push_back(std::move(piece));
                p = semi + 1;
            }
        }
        ++part;
        pos = bar + 1;
    }
    return patterns;
}

std::wstring_view PatternExtension(std::wstring_view pattern)
{
    size_t dot = pattern.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : pattern.substr(dot);
}

bool IsCatchAll(std::wstring_view pattern)
{
    std::wstring_view ext = PatternExtension(pattern);
    return ext.empty() || ext == L".*";
}

} // namespace tarnix::filtertext

// The programs' fixed message texts carry "%s" for a name and "%%" for a
// percent sign; Format fills them in order. Other directives are not used by
// any text and stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnix {

// Fills the directives "%" `directive` of `format` with `args` in order
// ("%%" is a percent sign); a directive past the last argument gives
// nothing.
inline std::wstring FormatWith(wchar_t directive, std::wstring_view format,
                               std::initializer_list<std::wstring_view> args)
{
    std::wstring out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            if (format[i + 1] == directive) {
                if (next != args.end())
                    out += *next++;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

inline std::wstring Format(std::wstring_view format, std::initializer_list<std::wstring_view> args)
{
    return FormatWith(L's', format, args);
}

} // namespace tarnix

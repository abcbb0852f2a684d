// The text rules of the plug-in list that need no Windows call: file filters,
// patterns, extensions and trimming.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnix::filtertext {

// The text without leading and trailing blanks and control characters
// (everything up to U+0020).
std::wstring Trim(std::wstring_view text);

// The patterns of a plug-in's file filter "label|patterns|label|patterns...":
// each pattern list split at ';', every piece trimmed, empty pieces dropped.
// A trailing label without patterns gives nothing.
std::vector<std::wstring> ParsePatterns(std::wstring_view fileFilter);

// The extension of a pattern: from its last '.' on, or empty.
std::wstring_view PatternExtension(std::wstring_view pattern);

// ".*" and the empty extension match any file: "*.*" and "*" are catch-alls.
bool IsCatchAll(std::wstring_view pattern);

} // namespace tarnix::filtertext

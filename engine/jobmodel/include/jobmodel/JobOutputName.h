// The output file a new job proposes for its source: the source's path with
// its extension folded into the name, so that clip.mpg and clip.avi in one
// folder get different outputs: D:\v\clip.mpg gives D:\v\clip_mpg_tarnix.avi,
// D:\v\clip (no extension) gives D:\v\clip__tarnix.avi.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// At most this many characters of the extension go into the name.
inline constexpr size_t kMaxExtensionInName = 1000;
inline constexpr std::wstring_view kOutputSuffix = L"_tarnix.avi";

std::wstring JobOutputName(std::wstring_view source);

} // namespace tarnix

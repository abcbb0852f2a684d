// A new job never takes an output name that is already taken, by a file on
// disk or by another job of the list: it gets the first free name of the
// same form, "-2", "-3", ... before the extension
// (D:\v\clip_mp4_tarnix.avi, then D:\v\clip_mp4_tarnix-2.avi), so that no
// run replaces a file the user did not ask it to replace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnix {

// Numbers tried before giving up; past it the proposed name comes back as
// it is (the run still asks before replacing an existing file).
inline constexpr int kMaxOutputNumber = 9999;

// `proposed` with "-number" before the extension of its last path element
// (or at its end when it has none).
std::wstring NumberedOutputName(std::wstring_view proposed, int number);

// `proposed` when `taken` says it is free, else the first numbered name
// (from 2 on) that is free.
std::wstring FreeOutputName(std::wstring_view proposed, const std::function<bool(const std::wstring&)>& taken);

// Whether two output paths name the same file as the system compares
// names: without regard to case. (Different spellings of one file, short
// names or relative parts, are not seen.)
bool SameOutputPath(std::wstring_view a, std::wstring_view b);

} // namespace tarnix

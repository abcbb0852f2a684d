// The open dialog's filter: what the plug-ins offer, then the movie
// containers the DirectShow reader opens, then every file. The reader takes
// whatever no plug-in accepts, but its own filter names only the kinds it
// was first made for; without these two entries an MP4, MKV, MOV or TS
// source could be chosen only by typing its name. No Windows call.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// The container patterns the reader opens through the system's DirectShow
// splitters, the reader's own four first.
inline constexpr wchar_t kMovieFilePatterns[] =
    L"*.avi;*.mpg;*.mpeg;*.asf;*.mp4;*.m4v;*.mov;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.wmv;*.flv;*.ogv;*.vob";

// pluginFilter: label|patterns pairs joined by '|' (the plug-in list's
// filter), or empty when no plug-in offers one. Returns it followed by
// "Movie Files (patterns)|patterns" and "All Files (*.*)|*.*".
std::wstring OpenDialogFilter(std::wstring_view pluginFilter);

} // namespace tarnix

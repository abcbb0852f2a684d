#include "JobOutputName.h"

#include <tarnix/Path.h>

namespace tarnix {

std::wstring JobOutputName(std::wstring_view source)
{
    // The extension is that of the last path element: a dot in a folder's
    // name (D:\v.x\clip) is not an extension, and taking it would move the
    // output into another folder.
    const std::wstring_view extension = FileExtension(source);
    std::wstring out(source.substr(0, source.size() - extension.size()));
    out += L'_';
    if (!extension.empty())
        out += extension.substr(1, kMaxExtensionInName);
    out += kOutputSuffix;
    return out;
}

} // namespace tarnix

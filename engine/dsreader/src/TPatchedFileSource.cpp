/*
 * Opens a file for reading, takes its size once and builds a source filter whose single output pin
 * serves the file with the patches laid over it. The file handle and the patches move into the
 * pin, so the filter itself never reads.
 */
#include "TPatchedFileSource.h"

#include "TPatchedFilePin.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>

namespace tarnix {

namespace {

// {3C7A5E91-8B24-4F6D-A0C3-5D19E2B7F448}
constexpr GUID kPatchedFileSourceClassId = {0x3c7a5e91, 0x8b24, 0x4f6d, {0xa0, 0xc3, 0x5d, 0x19, 0xe2, 0xb7, 0xf4, 0x48}};
constexpr const char* kFilterName = "Patched File Source";

} // namespace

ComPtr<IBaseFilter> TPatchedFileSource::ForFile(const std::wstring& fileName, std::vector<TBytePatch> patches)
{
    ScopedHandle file(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // Both failures return before a filter exists; the handle, if it was opened, closes with its
    // ScopedHandle.
    if (!file || GetFileSizeEx(file.get(), &size) != TRUE)
        return {};
    auto* filter = new TPatchedFileSource();
    // The caller's reference from here on: the pin belongs to the filter.
    ComPtr<IBaseFilter> held(filter->BaseFilter());
    new TPatchedFilePin(filter, std::move(file), uint64_t(size.QuadPart), std::move(patches));
    return held;
}

GUID TPatchedFileSource::FilterClassID()
{
    return kPatchedFileSourceClassId;
}

std::string TPatchedFileSource::FilterName()
{
    return kFilterName;
}

} // namespace tarnix

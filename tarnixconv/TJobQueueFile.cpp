#include "TJobQueueFile.h"

#include <tarnix/Error.h>
#include <tarnix/Path.h>
#include <tarnix/SystemErrorText.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace tarnix {

namespace {

constexpr wchar_t kAppFolder[] = L"Tarnix";
constexpr wchar_t kNewSuffix[] = L".new";
constexpr wchar_t kDamagedSuffix[] = L".damaged";
// A saved list is a few hundred bytes a job; anything past this is not one.
constexpr DWORD kMaxQueueBytes = 64u << 20;
constexpr int kMaxSetAsideNumber = 999;

struct CoTaskMemTraits {
    using pointer = PWSTR;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer p) noexcept { return p != nullptr; }
    static void Close(pointer p) noexcept { CoTaskMemFree(p); }
};

// Makes the folder and the folders above it that are missing.
void MakeFolders(const std::wstring& folder)
{
    if (folder.empty() || GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    std::wstring parent(FolderOf(folder.substr(0, folder.size() - 1)));
    if (!parent.empty() && parent.size() < folder.size())
        MakeFolders(parent);
    CreateDirectoryW(folder.c_str(), nullptr);
}

} // namespace

std::wstring TJobQueueFile::DefaultPath()
{
    // The variable's whole value, however long: a folder cut short would
    // name another one.
    std::wstring folder(GetEnvironmentVariableW(kQueueFolderVariable, nullptr, 0), L'\0');
    if (!folder.empty())
        folder.resize(GetEnvironmentVariableW(kQueueFolderVariable, folder.data(), DWORD(folder.size())));
    if (!folder.empty()) {
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        return folder + kQueueFileName;
    }
    PWSTR found = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &found))) {
        CoTaskMemFree(found);
        return L"";
    }
    const UniqueHandle<CoTaskMemTraits> owner(found);
    return std::wstring(found) + L"\\" + kAppFolder + L"\\" + kQueueFileName;
}

TJobQueueFile::TLoad TJobQueueFile::Load() const
{
    TLoad result;
    // Shared for deleting too: another instance of the program that saves
    // its list meanwhile replaces the file instead of failing.
    ScopedHandle file(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return result;  // nothing saved yet
        result.Problem = SetAside(SystemErrorText(error));
        return result;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) != TRUE || size.QuadPart > LONGLONG(kMaxQueueBytes)) {
        file.reset();  // closed before it is renamed
        result.Problem = SetAside(L"it is too large to be a job list");
        return result;
    }
    std::string text(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    if (!text.empty() && (ReadFile(file.get(), text.data(), DWORD(text.size()), &read, nullptr) != TRUE ||
                          read != text.size())) {
        const DWORD error = GetLastError();
        file.reset();
        result.Problem = SetAside(read != text.size() && error == ERROR_SUCCESS ? L"it could not be read whole"
                                                                                : SystemErrorText(error));
        return result;
    }
    TJobQueueParse parse = ParseJobQueue(text);
    if (!parse.Ok) {
        file.reset();
        result.Problem = SetAside(parse.Error);
        return result;
    }
    result.Jobs = std::move(parse.Jobs);
    return result;
}

std::wstring TJobQueueFile::SetAside(const std::wstring& reason) const
{
    std::wstring aside = path_ + kDamagedSuffix;
    for (int n = 2; n <= kMaxSetAsideNumber && GetFileAttributesW(aside.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        aside = path_ + kDamagedSuffix + L"-" + std::to_wstring(n);
    std::wstring message = L"The saved job list " + path_ + L" cannot be read: " + reason + L".\n\n";
    if (MoveFileExW(path_.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) == TRUE)
        message += L"It was put aside as " + aside + L", and the job list starts empty.";
    else
        message += L"It could not be put aside (" + SystemErrorText(GetLastError()) +
                   L"), and the job list starts empty; the next change of the list replaces it.";
    return message;
}

void TJobQueueFile::Save(const std::string& text) const
{
    MakeFolders(std::wstring(FolderOf(path_)));
    const std::wstring fresh = path_ + kNewSuffix;
    {
        ScopedHandle file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            throw Error(L"Cannot save the job list in " + fresh + L": " + SystemErrorText(GetLastError()));
        DWORD written = 0;
        const bool ok = WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr) == TRUE &&
                        written == text.size() && FlushFileBuffers(file.get()) == TRUE;
        if (!ok) {
            const DWORD error = GetLastError();
            file.reset();
            DeleteFileW(fresh.c_str());
            throw Error(L"Cannot save the job list in " + fresh + L": " + SystemErrorText(error));
        }
    }
    if (MoveFileExW(fresh.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != TRUE) {
        const DWORD error = GetLastError();
        DeleteFileW(fresh.c_str());
        throw Error(L"Cannot save the job list as " + path_ + L": " + SystemErrorText(error));
    }
}

} // namespace tarnix

#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace tarnix::test {

namespace {

std::atomic<unsigned> g_counter{0};

std::wstring UniqueName(const wchar_t* prefix)
{
    wchar_t buf[96];
    swprintf(buf, 96, L"%ls%lu_%lu_%u", prefix, GetCurrentProcessId(), GetTickCount(),
             g_counter.fetch_add(1));
    return buf;
}

void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = dir + L"\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

} // namespace

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, base);
    if (n == 0 || n >= MAX_PATH)
        throw std::runtime_error("GetTempPath failed");
    std::wstring b = base;
    if (!b.empty() && b.back() == L'\\')
        b.pop_back();
    path_ = b + L"\\" + UniqueName(L"tarnix_");
    if (!CreateDirectoryW(path_.c_str(), nullptr))
        throw std::runtime_error("cannot create temp dir");
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::FileA(const std::string& name) const { return Narrow(path_) + "\\" + name; }

ScratchRegistry::ScratchRegistry()
{
    subkey_ = L"Software\\TarnixTests\\" + UniqueName(L"k");
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key_, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create scratch registry key");
}

ScratchRegistry::~ScratchRegistry()
{
    for (HKEY predefined : redirected_)
        RegOverridePredefKey(predefined, nullptr);
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, subkey_.c_str());
}

void ScratchRegistry::Redirect(HKEY predefined)
{
    if (RegOverridePredefKey(predefined, key_) != ERROR_SUCCESS)
        throw std::runtime_error("RegOverridePredefKey failed");
    redirected_.push_back(predefined);
}

std::wstring BinDir()
{
    wchar_t buf[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::string BinDirA() { return Narrow(BinDir()); }

std::wstring Widen(const std::string& ansi)
{
    if (ansi.empty())
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    tarnix::ScopedHandle h(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        throw std::runtime_error("cannot create " + Narrow(path));
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(h.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
    h.reset();
    if (!ok || written != bytes.size())
        throw std::runtime_error("cannot write " + Narrow(path));
}

std::string ReadFileBytes(const std::wstring& path)
{
    const tarnix::ScopedHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h)
        throw std::runtime_error("cannot open " + Narrow(path));
    LARGE_INTEGER size{};
    GetFileSizeEx(h.get(), &size);
    std::string data(size_t(size.QuadPart), '\0');
    size_t done = 0;
    while (done < data.size()) {
        DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 26));
        DWORD got = 0;
        if (!ReadFile(h.get(), data.data() + done, chunk, &got, nullptr) || got == 0)
            break;
        done += got;
    }
    data.resize(done);
    return data;
}

std::string UnixPath(const std::wstring& windowsPath)
{
    using Fn = char*(CDECL*)(LPCWSTR);
    static Fn fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn)
        throw std::runtime_error("not running under Wine");
    char* p = fn(windowsPath.c_str());
    if (!p)
        throw std::runtime_error("no Unix path for " + Narrow(windowsPath));
    std::string result = p;
    HeapFree(GetProcessHeap(), 0, p);
    return result;
}

std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

CommandResult RunHostCommand(const std::string& shellCommand, DWORD timeoutMs)
{
    TempDir dir;
    std::string d = UnixPath(dir.Path());
    std::string script = "( " + shellCommand + " ) >" + ShellQuote(d + "/out") + " 2>" + ShellQuote(d + "/err") +
                         " </dev/null; echo $? >" + ShellQuote(d + "/rc.tmp") + "; mv " + ShellQuote(d + "/rc.tmp") +
                         " " + ShellQuote(d + "/rc");
    WriteFileBytes(dir.File(L"cmd.sh"), script);

    // Wine hands a Unix program its arguments split the Windows way.
    std::wstring cmdline = L"Z:\\bin\\sh \"" + Widen(d + "/cmd.sh") + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw std::runtime_error("cannot start /bin/sh");
    {
        // The command reports through its files; its handles go at once.
        const tarnix::ScopedHandle thread(pi.hThread), process(pi.hProcess);
    }

    CommandResult result;
    const std::wstring rcFile = dir.File(L"rc");
    DWORD start = GetTickCount();
    while (GetFileAttributesW(rcFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > timeoutMs)
            return result;
        Sleep(5);
    }
    result.exitCode = std::atoi(ReadFileBytes(rcFile).c_str());
    result.out = ReadFileBytes(dir.File(L"out"));
    result.err = ReadFileBytes(dir.File(L"err"));
    return result;
}

ProbeResult Ffprobe(const std::wstring& path, const std::string& extraArgs)
{
    ProbeResult r;
    CommandResult c = RunHostCommand("ffprobe -v warning -show_streams -show_format -of flat=s=_ " + extraArgs + " " +
                                     ShellQuote(UnixPath(path)));
    r.ok = c.exitCode == 0;
    r.warnings = c.err;
    std::istringstream lines(c.out);
    std::string line;
    while (std::getline(lines, line)) {
        // streams_stream_0_codec_type="video"  /  format_nb_streams=2
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (key.rfind("streams_stream_", 0) == 0) {
            std::string rest = key.substr(15);
            auto us = rest.find('_');
            size_t index = std::stoul(rest.substr(0, us));
            if (r.streams.size() <= index)
                r.streams.resize(index + 1);
            r.streams[index][rest.substr(us + 1)] = value;
        } else if (key.rfind("format_", 0) == 0) {
            r.format[key.substr(7)] = value;
        }
    }
    return r;
}

std::vector<std::string> ImportedDlls(const std::wstring& path)
{
    CommandResult r = RunHostCommand("i686-w64-mingw32-objdump -p " + ShellQuote(UnixPath(path)) +
                                     " | sed -n 's/^\\s*DLL Name: //p'");
    std::vector<std::string> dlls;
    if (r.exitCode != 0)
        return dlls;
    std::istringstream lines(r.out);
    std::string dll;
    while (std::getline(lines, dll)) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        dlls.push_back(dll);
    }
    return dlls;
}

std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

} // namespace tarnix::test

// tarnixplay.exe FILE.avi [--avifile | --mci]: plays an AVI file the way
// the system plays it, for trying the Tarnix Reader Codec under Wine
// (scripts/play). First through the system's own AVI player (MCI's avivideo
// device, which loads the decompressor of the stream); when MCI cannot open
// or play the file, or with --avifile, through AVIFile's frames in a window
// of its own. --mci tries MCI alone.
// Exit status: 0 when the file played, 1 when it could not be opened.
#include "TFrameWindow.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/ComScope.h>

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <vfw.h>

#include <cstdio>
#include <string>

namespace {

constexpr const wchar_t* kAlias = L"tarnixplay";

// Sends one MCI command; false with MCI's text on stderr when it fails.
bool Mci(const std::wstring& command)
{
    const MCIERROR error = mciSendStringW(command.c_str(), nullptr, 0, nullptr);
    if (error == 0)
        return true;
    wchar_t text[256] = L"";
    mciGetErrorStringW(error, text, 256);
    std::fwprintf(stderr, L"tarnixplay: MCI \"%ls\": %ls\n", command.c_str(), text);
    return false;
}

bool PlayWithMci(const std::wstring& path)
{
    if (!Mci(L"open \"" + path + L"\" type avivideo alias " + kAlias))
        return false;
    const bool played = Mci(std::wstring(L"play ") + kAlias + L" wait");
    Mci(std::wstring(L"close ") + kAlias);
    return played;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring path;
    bool avifileOnly = false, mciOnly = false;
    for (int i = 1; argv && i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--avifile")
            avifileOnly = true;
        else if (std::wstring(argv[i]) == L"--mci")
            mciOnly = true;
        else
            path = argv[i];
    }
    LocalFree(argv);
    if (path.empty()) {
        std::fwprintf(stderr, L"usage: tarnixplay FILE.avi [--avifile | --mci]\n");
        return 2;
    }
    if (!avifileOnly && PlayWithMci(path))
        return 0;
    if (mciOnly)
        return 1;

    const tarnix::TComScope com;
    if (!com.Usable())
        return 1;
    int status = 1;
    {
        tarnix::TAviFileLibrary aviFile;
        tarnix::player::TFrameWindow window(path);
        if (window.Opened()) {
            const int refused = window.Play();
            if (refused > 0)
                std::fwprintf(stderr, L"tarnixplay: %d frames could not be read\n", refused);
            status = 0;
        } else {
            std::fwprintf(stderr, L"tarnixplay: AVIFile cannot open %ls or its video\n", path.c_str());
        }
    }
    return status;
}

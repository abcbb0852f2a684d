// tarnixrc_client.exe, a small player for the codec's tests: reads frame 0
// of the reference AVI named on its command line through AVIFile (which
// starts the codec's frame server) and then waits to be killed.
#include <windows.h>
#include <vfw.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpenW(&file, argv[1], OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK)
        return 1;
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    if (!frames || !AVIStreamGetFrame(frames, 0))
        return 1;
    Sleep(INFINITE);
    return 0;
}

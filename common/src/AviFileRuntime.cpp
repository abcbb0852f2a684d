#include <tarnix/AviFileRuntime.h>

#include <tarnix/LibraryLoading.h>

namespace tarnix {

namespace {

template <class Fn>
Fn Function(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

TAviFileRuntime::TAviFileRuntime() noexcept : library_(LoadSystemLibrary(L"avifil32.dll"))
{
    if (!library_)
        return;
    const auto init = Function<VoidFn>(library_.get(), "AVIFileInit");
    const auto exit = Function<VoidFn>(library_.get(), "AVIFileExit");
    if (!init || !exit)
        return;
    init();
    exit_ = exit;
}

TAviFileRuntime::~TAviFileRuntime()
{
    if (exit_)
        exit_();
}

} // namespace tarnix

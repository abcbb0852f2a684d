#include "RegisterBuiltinPlugins.h"

#include "dsreader/DirectShowPlugin.h"
#include "pluginhost/TRXPluginList.h"

namespace tarnix {

namespace {

// The DirectShow reader comes after every plug-in library: it takes the
// files that no external plug-in accepts.
constexpr int kDirectShowReaderPriority = -1;

} // namespace

void RegisterBuiltinPlugins()
{
    RegisterBuiltinPluginClass(DirectShowPluginClass(), kDirectShowReaderPriority);
}

} // namespace tarnix

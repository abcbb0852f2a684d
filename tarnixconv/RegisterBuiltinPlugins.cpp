#include "RegisterBuiltinPlugins.h"

#include "dsreader/DirectShowPlugin.h"
#include "pluginhost/TRXPluginList.h"

namespace tarnix {

void RegisterBuiltinPlugins()
{
    RegisterBuiltinPluginClass(DirectShowPluginClass(), kDirectShowReaderPriority);
}

} // namespace tarnix

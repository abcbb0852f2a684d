#include "RegisterBuiltinPlugins.h"

#include "TRXPluginList.h"

namespace tarnix {

void RegisterBuiltinPlugins()
{
    // No plug-in is built in yet. Each one registers its record here with
    // RegisterBuiltinPluginClass(record, priority); the DirectShow reader
    // takes priority -1, so that the plug-in libraries are tried first.
}

} // namespace tarnix

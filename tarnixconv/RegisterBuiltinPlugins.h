// The plug-ins built into the converter join its plug-in list as class
// entries when the list is created; they are registered here, at program
// start, before the first use of the list.
#pragma once

namespace tarnix {

// Registers every built-in plug-in with RegisterBuiltinPluginClass. Called
// once by WinMain before the main window (and so the plug-in list) exists.
void RegisterBuiltinPlugins();

} // namespace tarnix

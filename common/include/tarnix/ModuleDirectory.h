// The folder a loaded module's file lies in, for the programs and the codec
// that look for files beside themselves.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

// The folder of the file `module` was loaded from, ending in its separator
// ("C:\\Program Files\\Tarnix\\"); nullptr names the program's own file.
// Empty when the name cannot be read or holds no folder. Names of any
// length are read whole, not cut at MAX_PATH.
std::wstring ModuleDirectory(HMODULE module);

} // namespace tarnix

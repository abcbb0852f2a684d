// Where the codec finds plug-ins: what the converter finds, so that a
// reference AVI opens its source through the same plug-in that wrote it.
//   - the values of HKEY_CURRENT_USER\Software\RXPlugin (as the converter);
//   - every *.rxp beside the codec's own DLL;
//   - every *.rxp beside the installed converter: the folder named by the
//     string value "InstallDir" of HKEY_LOCAL_MACHINE\Software\Tarnix
//     (written by the converter's set-up; on 64-bit Windows in the 32-bit
//     registry view, which is the one a 32-bit codec reads);
//   - the built-in DirectShow reader, at the converter's priority -1.
// No other library is ever loaded for a source: a path named by an AVI file
// is only ever handed to these plug-ins as a file to open. The places are
// read where the codec runs (CodecPlaces.h); the frame server gets them
// from its client.
#pragma once

#include "CodecPlaces.h"

#include "pluginhost/TRXPluginList.h"

namespace tarnix::codec {

TRXPluginListConfig CodecPluginListConfig(const TPluginPlaces& places);

} // namespace tarnix::codec

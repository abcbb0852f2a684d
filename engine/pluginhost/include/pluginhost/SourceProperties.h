// What a plug-in built into the program knows of a source beyond what the
// plug-in interface carries (the interface is fixed: plug-in libraries
// speak it as it is). The built-in DirectShow reader leaves them here, on
// the thread of the open, as it opens a file; the opened source file takes
// them right after the plug-in's open returns. Library plug-ins leave
// nothing, and their sources have none.
//
// Free of windows.h.
#pragma once

#include <cstdint>

namespace tarnix {

// The shape of one pixel as the picture is meant to be shown: Width : Height
// (4 : 3 is a pixel a third wider than high). 0 : 0 when unknown.
struct TPixelAspect {
    uint32_t Width = 0;
    uint32_t Height = 0;

    bool Known() const noexcept { return Width != 0 && Height != 0; }
    // Known and not square: worth saying in an output.
    bool NotSquare() const noexcept { return Known() && Width != Height; }
    friend bool operator==(const TPixelAspect&, const TPixelAspect&) = default;
};

struct TSourceProperties {
    TPixelAspect PixelAspect;  // of the pictures as the plug-in delivers them
};

// Leaves `properties` for the open running on this thread.
void SetOpenedSourceProperties(const TSourceProperties& properties) noexcept;
// What was left on this thread since the last call (nothing known when
// nothing was), and nothing afterwards.
TSourceProperties TakeOpenedSourceProperties() noexcept;

} // namespace tarnix

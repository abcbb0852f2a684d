// The reader's arithmetic runs in extended precision: the floating-point
// scopes live in common.
#pragma once

#include <tarnix/FloatingPoint.h>

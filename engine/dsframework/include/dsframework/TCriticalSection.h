// The re-entrant lock lives with the suite's other locks.
#pragma once

#include <tarnix/Lock.h>

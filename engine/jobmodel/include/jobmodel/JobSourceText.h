// What the job list shows of a job's source: its path and, for a source of
// several sound tracks (or a job that asks for a later one), which track
// the job converts: "D:\v\clip.mkv (sound 2 of 3)".
#pragma once

#include "export/TConvertJobItem.h"

#include <string>

namespace tarnix {

std::wstring JobSourceText(const TConvertJobItem& job);

} // namespace tarnix

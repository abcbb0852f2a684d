// Which network sources the user lets the codec open: the per-user
// settings AllowNetworkSources and AllowedServers (CodecSettings.h), read
// in the player's process and carried to the frame server. No windows.h.
#pragma once

#include <string>
#include <vector>

namespace tarnix::codec {

struct TNetworkPermission {
    bool AllowAll = false;              // AllowNetworkSources = 1
    std::vector<std::wstring> Servers;  // AllowedServers, one name each, compared without case
};

} // namespace tarnix::codec

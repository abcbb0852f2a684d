#include "PluginLocations.h"

#include "dsreader/DirectShowPlugin.h"

#include <tarnix/Error.h>

namespace tarnix::codec {

TRXPluginListConfig CodecPluginListConfig(const TPluginPlaces& places)
{
    TRXPluginListConfig config;
    config.RegistryRoot = places.RegistryRoot;
    config.PluginDirectory = places.CodecDirectory;
    // An empty directory would make the list look beside the calling
    // program instead.
    if (config.PluginDirectory.empty())
        throw Error(L"the codec's own folder is unknown");
    if (!places.InstallDirectory.empty())
        config.MorePluginDirectories.push_back(places.InstallDirectory);
    config.Classes.push_back({DirectShowPluginClass(), kDirectShowReaderPriority});
    return config;
}

} // namespace tarnix::codec

#include "SourceProperties.h"

namespace tarnix {

namespace {

thread_local TSourceProperties t_properties;

} // namespace

void SetOpenedSourceProperties(const TSourceProperties& properties) noexcept
{
    t_properties = properties;
}

TSourceProperties TakeOpenedSourceProperties() noexcept
{
    const TSourceProperties properties = t_properties;
    t_properties = TSourceProperties{};
    return properties;
}

} // namespace tarnix

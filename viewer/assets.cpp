#include "viewer/assets.h"

#include "platform/resources.h"

namespace veil::viewer {

Assets Assets::load()
{
    Assets assets;
    for (const AssetEntry& entry : assetTable)
        assets.*entry.field = platform::readResource(entry.resource);
    return assets;
}

} // namespace veil::viewer

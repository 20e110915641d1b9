#pragma once
// A program's pictures, icon and clips as one struct of byte strings, and the table of
// where each is embedded: the program loads them by it, its tests check it is whole.
#include "platform/resources/resources.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace veil::common {

template <class Assets>
struct AssetEntry {
    std::string_view resource;
    std::string Assets::*field;
};

// Every asset of the table read from the program's embedded resources; a missing one
// is empty.
template <class Assets, std::size_t N>
Assets loadAssets(const AssetEntry<Assets> (&table)[N])
{
    Assets assets;
    for (const AssetEntry<Assets>& entry : table)
        assets.*entry.field = platform::readResource(entry.resource);
    return assets;
}

} // namespace veil::common

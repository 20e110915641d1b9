#pragma once
// Assets the programs ship inside their executables (pictures, icons, sounds).
#include <string>
#include <string_view>

namespace veil::platform {

// The bytes of an embedded asset, e.g. readResource(":/editor/save.jpg"); empty when
// there is no such asset.
std::string readResource(std::string_view name);

} // namespace veil::platform

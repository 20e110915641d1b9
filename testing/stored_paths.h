#pragma once
// Paths as the programs hold them (stored-code-page texts) and as the tests name
// files (std::filesystem): the one is the other's UTF-8 form.
#include "platform/text/text.h"
#include "testing/fixtures.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veil::testing {

inline std::string storedPathOf(const std::filesystem::path& path)
{
    const auto stored = platform::text::fromUtf8(utf8Of(path));
    if (!stored)
        throw std::runtime_error("a path with no stored form: " + utf8Of(path));
    return *stored;
}

inline std::filesystem::path fileOf(std::string_view storedPath)
{
    return pathOf(platform::text::toUtf8(storedPath));
}

} // namespace veil::testing

// The pictures too slow for the fuzzer's corpus, through the fuzz target's own checks
// at the limit the programs decode under.
#include "fuzz/picture_checks.h"
#include "platform/runtime/picture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(PictureFuzzRegressions, EachFileKeepsTheInvariantsAtTheProgramsOwnLimit)
{
    ASSERT_EQ(veil::platform::picture::allocationLimit(), veil::platform::picture::defaultAllocationLimit);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(VEIL_PICTURE_REGRESSIONS))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no files in " << VEIL_PICTURE_REGRESSIONS;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(veil::fuzz::brokenPictureInvariant(veil::testing::readFile(file)), std::nullopt);
    }
}

} // namespace

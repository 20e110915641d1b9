// The hand-off file's write and read without the programs: where it goes, what is
// written, and what is never taken for one.
#include "common/handoff.h"
#include "platform/files/files.h"
#include "platform/runtime/null/null_runtime.h"
#include "testing/fixtures.h"
#include "testing/stored_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace veil::common::test {
namespace {

namespace fs = std::filesystem;
using veil::testing::storedPathOf;

// An environment variable set (or removed) for one test.
class Environment {
  public:
    Environment(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        veil::testing::setEnvironment(name, value);
    }
    ~Environment() { veil::testing::setEnvironment(name_, old_ ? old_->c_str() : nullptr); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class HandoffFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::create_directory(programs);
        ASSERT_EQ(veil::testing::letEveryoneWrite(programs, false), std::nullopt);
        runtime.setProgramDirectory(storedPathOf(programs));
    }
    veil::testing::ScratchDir dir;
    veil::testing::ScratchDir userDir;
    Environment userFolder{veil::testing::userFolderVariable(), userDir.path().string().c_str()};
    fs::path programs = dir / "programs";
    platform::NullRuntime runtime;
};

TEST_F(HandoffFile, HoldsThePathAloneAndReadsBackTheSame)
{
    const std::string picture = storedPathOf(dir / "a b.jpg");
    ASSERT_TRUE(writeHandoff(runtime, picture));
    EXPECT_EQ(veil::testing::readFile(programs / "st.tmp"), picture);
    EXPECT_EQ(readHandoff(storedPathOf(programs / "st.tmp")), picture);
}

TEST_F(HandoffFile, APathLongerThanAHandOffIsNotWritten)
{
    const std::string longest = "a" + std::string(handoffMaxBytes - 5, 'x') + ".jpg";
    ASSERT_EQ(longest.size(), handoffMaxBytes);
    ASSERT_TRUE(writeHandoff(runtime, longest));
    EXPECT_EQ(readHandoff(storedPathOf(programs / "st.tmp")), longest);

    fs::remove(programs / "st.tmp");
    EXPECT_FALSE(writeHandoff(runtime, "a" + longest));
    EXPECT_FALSE(fs::exists(programs / "st.tmp"));
    EXPECT_FALSE(fs::exists(userDir / "veil" / "st.tmp"));
}

#ifndef _WIN32
TEST_F(HandoffFile, WithNoSafePlaceNothingIsWritten)
{
    // A shared program folder and no folder of the user's own: no place no one else
    // could write, so the viewer says the write failed instead of leaving it there.
    ASSERT_EQ(veil::testing::letEveryoneWrite(programs, true), std::nullopt);
    const Environment noRuntime("XDG_RUNTIME_DIR", nullptr), noCache("XDG_CACHE_HOME", nullptr),
        noHome("HOME", nullptr);
    EXPECT_EQ(handoffWritePath(runtime), "");
    EXPECT_TRUE(handoffReadPaths(runtime).empty());
    EXPECT_FALSE(writeHandoff(runtime, storedPathOf(dir / "a.jpg")));
    EXPECT_FALSE(fs::exists(programs / "st.tmp"));
}
#endif

} // namespace
} // namespace veil::common::test

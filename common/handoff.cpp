#include "common/handoff.h"

#include "platform/files.h"

namespace veil::common {

namespace {

platform::Text inFolder(const platform::Text& folder)
{
    return platform::joinPath(folder, handoffName);
}

} // namespace

platform::Text handoffWritePath(const platform::Runtime& runtime)
{
    const platform::Text programFolder = runtime.programDirectory();
    if (platform::directoryWritable(programFolder))
        return inFolder(programFolder);
    const platform::Text own = platform::userStateDirectory();
    // Nowhere else to go: the write into the program folder fails and says so.
    return own.empty() ? inFolder(programFolder) : inFolder(own);
}

std::vector<platform::Text> handoffReadPaths(const platform::Runtime& runtime)
{
    std::vector<platform::Text> paths{inFolder(runtime.programDirectory())};
    if (const platform::Text own = platform::userStateDirectory(); !own.empty())
        paths.push_back(inFolder(own));
    return paths;
}

} // namespace veil::common

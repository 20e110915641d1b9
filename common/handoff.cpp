#include "common/handoff.h"

#include "core/bytes.h"
#include "platform/files/files.h"

namespace veil::common {

namespace {

platform::Text inFolder(const platform::Text& folder)
{
    return platform::joinPath(folder, handoffName);
}

// The program folder holds the file only where no one else could have put one there,
// and where this program can write it and delete it again.
bool programFolderUsable(const platform::Text& folder)
{
    return platform::directoryPrivate(folder) && platform::directoryWritable(folder);
}

} // namespace

platform::Text handoffWritePath(const platform::Runtime& runtime)
{
    const platform::Text programFolder = runtime.programDirectory();
    if (programFolderUsable(programFolder))
        return inFolder(programFolder);
    const platform::Text own = platform::userStateDirectory();
    return own.empty() ? platform::Text() : inFolder(own);
}

std::vector<platform::Text> handoffReadPaths(const platform::Runtime& runtime)
{
    std::vector<platform::Text> paths;
    if (const platform::Text programFolder = runtime.programDirectory(); programFolderUsable(programFolder))
        paths.push_back(inFolder(programFolder));
    if (const platform::Text own = platform::userStateDirectory(); !own.empty())
        paths.push_back(inFolder(own));
    return paths;
}

bool writeHandoff(const platform::Runtime& runtime, const platform::Text& picture)
{
    const platform::Text target = handoffWritePath(runtime);
    if (target.empty() || picture.size() > handoffMaxBytes)
        return false;
    platform::WriteOptions options;
    options.followLinks = false;
    options.verifyTail = picture.size();
    return bool(platform::writeWholeFile(target, {picture}, options));
}

platform::Text readHandoff(const platform::Text& path)
{
    // A link, another user's file or a long one gives no bytes, as a file that cannot be
    // read does.
    platform::Bytes content;
    if (!platform::readOwnSmallFile(path, handoffMaxBytes, content))
        return {};
    platform::Text picture = core::bytesToText(content);
    // Opening a picture on another computer at start would connect there with the
    // user's credentials, unasked.
    if (!platform::namesLocalFile(picture))
        return {};
    return picture;
}

} // namespace veil::common

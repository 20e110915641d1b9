#include "common/about.h"

#include "common/texts.h"
#include "platform/files/files.h"

#ifndef VEIL_VERSION
#define VEIL_VERSION "0"
#endif
// The date of the sources built, when they came from a checkout that knows it.
#ifndef VEIL_RELEASE_DATE
#define VEIL_RELEASE_DATE ""
#endif

namespace veil::common {

Text aboutCaption()
{
    const Text lineBreak = "\r\n";
    const std::string_view released = VEIL_RELEASE_DATE;
    const Text last = released.empty() ? Text(texts::AboutVersion) + VEIL_VERSION
                                       : Text(texts::AboutReleased) + Text(released);
    return Text(texts::AboutAuthor) + Text(texts::AboutTeam) + lineBreak + Text(texts::AboutFeedback) +
           Text(texts::AboutContact) + lineBreak + Text(texts::AboutBlog) + Text(texts::GuideName) +
           lineBreak + last;
}

platform::WindowSpec aboutWindowSpec(const Bytes& icon, const Bytes& background, const Text& caption)
{
    platform::WindowSpec w;
    w.role = std::string(role::aboutWindow);
    w.title = "";
    w.icon = icon;
    w.background = background;
    w.place = {50, 50, 375, 254};
    w.resizable = false;
    w.minimizeButton = false;
    w.maximizeButton = false;
    // 透明标签1: pressing it opens the guide.
    platform::ControlSpec about;
    about.kind = platform::ControlKind::Label;
    about.role = std::string(role::aboutLabel);
    about.place = {64, 96, 240, 72};
    about.text = caption;
    about.transparent = true;
    about.handCursor = true;
    w.controls.push_back(about);
    return w;
}

Text guideAddress(const platform::Runtime& runtime)
{
    // Beside the program in the build tree; an install keeps programs and data apart,
    // the guide in share/veil next to the programs' bin folder. Found in neither, the
    // address beside the program is still given, and the browser says it is missing.
    const Text programFolder = runtime.programDirectory();
    const Text beside = platform::joinPath(programFolder, texts::GuideName);
    // A program in a root has no parent folder to look in ("C:" is its own folder).
    const Text parent = platform::folderOf(programFolder);
    if (!platform::pathExists(beside) && !parent.empty() && parent != programFolder) {
        const Text installed = platform::joinPath(
            platform::joinPath(platform::joinPath(parent, "share"), "veil"), texts::GuideName);
        if (platform::pathExists(installed))
            return platform::fileAddress(installed);
    }
    return platform::fileAddress(beside);
}

void showAbout(platform::Runtime& runtime, platform::Window& owner, const Bytes& icon,
               const Bytes& background)
{
    const Text address = guideAddress(runtime);
    runtime.showModal(
        owner, aboutWindowSpec(icon, background, aboutCaption()), [&runtime, address](platform::Window& w) {
            w.label(role::aboutLabel).onPressed([&runtime, address] { runtime.openUrl(address); });
        });
}

} // namespace veil::common

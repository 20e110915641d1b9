/*
 * Builds the window spec and menus both programs use and implements Shell, the base of each main
 * window. The constructor creates the window from its design and binds the shared handlers. open
 * stores the start files and opens the window; its creation handler installs the drop target and
 * the status panes, then runs the derived created(). takePicture records the current path that
 * showPictureFacts later puts on the status bar.
 */
#include "common/shell.h"

#include "common/feedback.h"
#include "common/rules.h"
#include "common/table.h"
#include "common/texts.h"
#include "common/tray.h"

#include <utility>

namespace veil::common {

platform::WindowSpec mainWindowDesign(std::string_view title, const platform::Bytes& icon, platform::Rect place,
                                      bool resizable)
{
    platform::WindowSpec w;
    w.role = std::string(role::mainWindow);
    w.title = platform::Text(title);
    w.icon = icon;
    w.place = place;
    w.resizable = resizable;
    w.minimizeButton = true;
    // Maximising is offered only with resizing; a fixed window keeps its minimise button for the
    // tray.
    w.maximizeButton = resizable;
    return w;
}

platform::MenuNode helpMenu()
{
    return table::menu(role::helpMenu, texts::MenuHelp, {table::item(role::aboutMenuItem, texts::MenuAbout)});
}

platform::MenuNode trayMenu(std::string_view showWindowCaption)
{
    return table::menu(role::trayMenu, texts::MenuTray,
                       {table::item(role::showWindowMenuItem, showWindowCaption),
                        table::item(role::exitMenuItem, texts::MenuExit)});
}

platform::Bytes readOrNothing(const platform::Text& path, std::optional<platform::FileStamp>* stamp)
{
    platform::Bytes bytes;
    platform::FileStamp read;
    // The stamp out-parameter is passed only when the caller asked for a stamp.
    const bool ok = bool(platform::readWholeFile(path, bytes, nullptr, stamp ? &read : nullptr));
    // Bytes left by a failed read are dropped, so a failure and an empty file both give empty
    // bytes.
    if (!ok)
        bytes.clear();
    // On failure the caller's stamp is reset to nullopt rather than keeping an earlier value.
    if (stamp)
        *stamp = ok ? std::optional(read) : std::nullopt;
    return bytes;
}

Shell::Shell(platform::Runtime& runtime, const platform::WindowSpec& design, platform::Bytes aboutBackground,
             std::span<const int> statusPaneWidths)
    : runtime_(runtime), window_(runtime.createWindow(design)), icon_(design.icon), title_(design.title),
      aboutBackground_(std::move(aboutBackground)),
      statusPaneWidths_(statusPaneWidths.begin(), statusPaneWidths.end())
{
    // Handlers are bound while the window is still hidden, before open raises its creation event.
    bindSharedHandlers();
}

Shell::~Shell() = default;

void Shell::open(std::vector<platform::Text> startFiles)
{
    // Stored before opening so that the creation that runtime_.open raises can reach them.
    startFiles_ = std::move(startFiles);
    runtime_.open(window_);
}

void Shell::openStartFiles()
{
    // The stored paths reach the canvas's drop target as a drop would, so picturesDropped applies
    // its usual checks to them.
    window_.giveFiles(role::pictureCanvas, startFiles_);
}

void Shell::bindSharedHandlers()
{
    window_.onCreated([this] { onCreated(); });
    bindTray(runtime_, window_, icon_, title_, role::trayMenu, role::showWindowMenuItem);
    window_.colorPicker(role::textColorPicker).onChanged([this](platform::Color color) {
        textBox().setTextColor(color);
    });
    bindNoticeTimer(window_, role::noticeLabel, role::noticeTimer);
    window_.menuItem(role::aboutMenuItem).onSelected([this] {
        showAbout(runtime_, window_, icon_, aboutBackground_);
    });
    // Exit destroys the window instead of hiding it in the tray.
    window_.menuItem(role::exitMenuItem).onSelected([this] { window_.destroy(); });
}

void Shell::onCreated()
{
    window_.bindDropTarget(role::pictureCanvas, [this](const platform::Drop& drop) {
        // Drops that carry no files, such as dragged text, are ignored.
        if (drop.files)
            picturesDropped(drop.text);
    });
    // Panes are added in stored order, so the widths must follow sizePane, pathPane,
    // dataStatePane.
    for (const int width : statusPaneWidths_)
        statusBar().addPane(width);
    // The derived part runs last, once the drop target and the panes exist.
    created();
}

platform::Canvas& Shell::canvas()
{
    return window_.canvas(role::pictureCanvas);
}

platform::EditBox& Shell::textBox()
{
    return window_.editBox(role::textBox);
}

platform::StatusBar& Shell::statusBar()
{
    return window_.statusBar(role::statusBar);
}

bool Shell::pictureLoaded()
{
    // The canvas keeps only bytes that decode, and a decoded picture has a size: asking
    // for the size spares a copy of the picture at every activation.
    const platform::Size size = canvas().pictureSize();
    return size.width > 0 && size.height > 0;
}

void Shell::takePicture(const platform::Text& path, platform::Bytes file)
{
    canvas().setPicture(std::move(file));
    // The path becomes current even when the bytes did not decode; only the dialog folder waits
    // for a loaded picture.
    currentPath_ = path;
    // The next file dialog opens where the user's pictures just were.
    if (pictureLoaded())
        runtime_.setDialogFolder(platform::folderOf(path));
}

void Shell::showPictureFacts()
{
    // Both panes read the canvas and currentPath_, so calling this after takePicture shows the new
    // picture's facts.
    statusBar().setPaneText(sizePane, sizeCaption(canvas().pictureSize()));
    statusBar().setPaneText(pathPane, currentPath_);
}

void Shell::applyLook(const Look& look)
{
    apply(window_, role::statusBar, look);
}

void Shell::play(const platform::Bytes& clip)
{
    runtime_.playSound(clip);
}

void Shell::showNotice(std::string_view text, int periodMs)
{
    common::showNotice(window_, role::noticeLabel, role::noticeTimer, text, periodMs);
}

platform::Answer Shell::messageBox(std::string_view text, std::string_view title, platform::Buttons buttons)
{
    // Returns the button the user pressed; the main window owns the box.
    return runtime_.messageBox(window_, platform::Text(text), platform::Text(title), buttons);
}

void Shell::refuse(const platform::Bytes& sound, std::string_view text, std::string_view title)
{
    common::refuse(runtime_, window_, sound, text, title);
}

} // namespace veil::common

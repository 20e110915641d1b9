#include "viewer/viewer.h"

#include "common/about.h"
#include "common/carrier_file.h"
#include "common/feedback.h"
#include "common/handoff.h"
#include "common/rules.h"
#include "common/tray.h"
#include "core/seal.h"
#include "platform/files.h"
#include "viewer/texts.h"

#include <utility>

namespace veil::viewer {

using platform::Buttons;

namespace {

// The editor lies beside the viewer.
constexpr std::string_view editorName = "veilpic";

// Pictures are only read: a read-only picture shows like any other, and one that
// cannot be read gives no bytes.
Bytes readOrNothing(const Text& path)
{
    Bytes bytes;
    if (!platform::readWholeFile(path, bytes))
        bytes.clear();
    return bytes;
}

bool isPictureExtension(std::string_view extension)
{
    return extension == "jpg" || extension == "jpeg" || extension == "bmp" || extension == "ico";
}

// Positions from window sizes are worked out in floating point and truncated toward
// zero (-0.5 gives 0).
int truncated(double value)
{
    return static_cast<int>(value);
}

} // namespace

Viewer::Viewer(platform::Runtime& runtime, Assets assets)
    : runtime_(runtime), assets_(std::move(assets)), window_(runtime.createWindow(mainWindowSpec(assets_)))
{
    bindHandlers();
}

Viewer::~Viewer() = default;

void Viewer::open()
{
    runtime_.open(window_);
}

platform::Canvas& Viewer::canvas()
{
    return window_.canvas(role::pictureCanvas);
}

platform::EditBox& Viewer::textBox()
{
    return window_.editBox(role::textBox);
}

platform::StatusBar& Viewer::statusBar()
{
    return window_.statusBar(role::statusBar);
}

void Viewer::bindHandlers()
{
    window_.onCreated([this] { onCreated(); });
    window_.onResized([this] { layout(); });
    common::bindTray(runtime_, window_, assets_.icon, texts::WindowTitle, role::trayMenu,
                     role::showWindowMenuItem);

    window_.pictureButton(role::openButton).onClicked([this] { openPicture(); });
    window_.pictureButton(role::editButton).onClicked([this] { edit(); });
    window_.pictureButton(role::viewButton).onClicked([this] { view(); });
    window_.pictureButton(role::exitButton).onClicked([this] { window_.destroy(); });
    window_.colorPicker(role::textColorPicker).onChanged([this](platform::Color color) {
        textBox().setTextColor(color);
    });
    common::bindNoticeTimer(window_, role::noticeLabel, role::noticeTimer);

    window_.menuItem(role::openMenuItem).onSelected([this] { openPicture(); });
    window_.menuItem(role::editMenuItem).onSelected([this] { edit(); });
    window_.menuItem(role::dataAloneMenuItem).onSelected([this] { dataAlone(); });
    window_.menuItem(role::sideBySideMenuItem).onSelected([this] { sideBySide(); });
    window_.menuItem(role::aboutMenuItem).onSelected([this] {
        common::showAbout(runtime_, window_, assets_.icon, assets_.aboutBackground);
    });
    window_.menuItem(role::exitMenuItem).onSelected([this] { window_.destroy(); });
}

void Viewer::onCreated()
{
    window_.bindDropTarget(role::pictureCanvas, [this](const platform::Drop& drop) {
        if (drop.files)
            pictureDropped(drop);
    });
    for (const int width : statusPaneWidths)
        statusBar().addPane(width);
    // The text stands where the picture is.
    textBox().setPlace(canvas().place());
}

// --- Feedback and states ------------------------------------------------------------

void Viewer::play(const Bytes& clip)
{
    runtime_.playSound(clip);
}

void Viewer::enter(ViewerState state)
{
    common::apply(window_, role::statusBar, stateLook(state, assets_));
    state_ = state;
}

bool Viewer::pictureLoaded()
{
    // The canvas keeps only bytes that decode, and a decoded picture has a size.
    const platform::Size size = canvas().pictureSize();
    return size.width > 0 && size.height > 0;
}

// --- Loading ------------------------------------------------------------------------

bool Viewer::refusedWhileViewing()
{
    if (state_ != ViewerState::Viewing)
        return false;
    common::refuse(runtime_, window_, assets_.warningSound, texts::ViewingText, texts::ViewingTitle);
    return true;
}

void Viewer::openPicture()
{
    if (refusedWhileViewing())
        return;
    const std::optional<Text> path =
        runtime_.openFileDialog(window_, Text(openPictureTitle), Text(openPictureFilter));
    if (!path || path->empty())
        return;
    // Whatever name the dialog gives is loaded: its filter offers the kinds.
    showLoaded(*path, readOrNothing(*path));
}

void Viewer::pictureDropped(const platform::Drop& drop)
{
    if (refusedWhileViewing())
        return;
    // Several files arrive as one text ending in CR LF: no extension matches.
    if (!isPictureExtension(common::extensionOf(drop.text))) {
        common::refuse(runtime_, window_, assets_.warningSound, texts::UnsupportedTypeText,
                       texts::UnsupportedTypeTitle);
        return;
    }
    showLoaded(drop.text, readOrNothing(drop.text));
}

void Viewer::showLoaded(const Text& path, Bytes file)
{
    // Classified before the canvas takes the bytes: one copy of a big picture.
    const core::CarrierKind kind = core::classifyCarrier(file);
    canvas().setPicture(std::move(file));
    enter(kind == core::CarrierKind::Sealed  ? ViewerState::SealedLocked
          : kind == core::CarrierKind::Plain ? ViewerState::PlainData
                                             : ViewerState::Bare);
    loadedKind_ = kind;
    statusBar().setPaneText(sizePane, common::sizeCaption(canvas().pictureSize()));
    statusBar().setPaneText(pathPane, path);
    currentPath_ = path;
    // The next file dialog opens where the user's pictures just were.
    if (pictureLoaded())
        runtime_.setDialogFolder(platform::folderOf(path));
    play(assets_.loadedSound);
}

// --- Viewing ------------------------------------------------------------------------

void Viewer::showText(const Text& text, const Bytes& sound)
{
    enter(ViewerState::Viewing);
    textBox().setText(text);
    play(sound);
}

void Viewer::view()
{
    if (!pictureLoaded()) {
        play(assets_.deniedSound);
        return;
    }
    if (state_ == ViewerState::Bare) {
        play(assets_.warningSound);
        return;
    }
    if (state_ == ViewerState::Viewing) {
        // Back to what the last load found; pane 2 keeps its word.
        const ViewerState back =
            loadedKind_ == core::CarrierKind::Sealed ? ViewerState::SealedLocked : ViewerState::PlainData;
        common::apply(window_, role::statusBar, {stateLook(back, assets_).controls, {}});
        state_ = back;
        play(assets_.backSound);
        return;
    }
    // The file as it is now, read from its end only: a big picture costs no whole read.
    const Bytes file = common::readCarrierTail(currentPath_);
    switch (core::classifyCarrier(file)) {
    case core::CarrierKind::Plain:
        showText(core::extractPlainText(file), assets_.successSound);
        return;
    case core::CarrierKind::None:
        runtime_.messageBox(window_, Text(texts::NotSealedText), Text(texts::DecryptTitle), Buttons::Ok);
        return;
    case core::CarrierKind::Sealed:
        break;
    }
    const std::optional<Text> password =
        runtime_.passwordDialog(window_, Text(texts::EnterPassword), Text(texts::DecryptTitle));
    if (!password)
        return;
    // A sealed text always embeds a password: an empty one is wrong, whatever a
    // crafted payload would accept.
    const core::UnsealResult result =
        password->empty() ? core::UnsealResult{} : core::unsealText(file, *password);
    const platform::Size outer = window_.outerSize();
    window_.control(role::noticeLabel).move(truncated(outer.width / 2.0 - 50), truncated(outer.height / 2.0));
    window_.timer(role::noticeTimer).setPeriod(noticeMs);
    if (result.accepted) {
        showText(result.text, assets_.unlockSound);
        return;
    }
    platform::Label& notice = window_.label(role::noticeLabel);
    notice.setVisible(true);
    notice.setCaption(Text(texts::WrongPassword));
    play(assets_.deniedSound);
}

// --- Handing over to the editor ------------------------------------------------------

void Viewer::edit()
{
    if (!pictureLoaded()) {
        play(assets_.deniedSound);
        return;
    }
    // The path's bytes and nothing else, whole or not at all, never through a link.
    platform::WriteOptions options;
    options.followLinks = false;
    options.verifyTail = currentPath_.size();
    if (!platform::writeWholeFile(common::handoffWritePath(runtime_), {currentPath_}, options)) {
        common::refuse(runtime_, window_, assets_.deniedSound, texts::HandoffWriteText,
                       texts::HandoffWriteTitle);
        return;
    }
    // By its path, no shell: a folder with spaces starts the right program. The
    // hand-off file stays when it does not start, for the editor started by hand.
    if (!runtime_.startProgram(
            platform::joinPath(runtime_.programDirectory(), platform::executableName(editorName))))
        common::refuse(runtime_, window_, assets_.deniedSound, texts::EditorMissingText,
                       texts::EditorMissingTitle);
}

// --- Layout -----------------------------------------------------------------------------

void Viewer::layout()
{
    const platform::Size outer = window_.outerSize();
    const double w = outer.width;
    const double h = outer.height;
    platform::Control& picture = canvas();
    platform::Control& text = textBox();
    platform::Rect canvasPlace = picture.place();
    platform::Rect textPlace = text.place();
    if (window_.menuItem(role::sideBySideMenuItem).checked()) {
        // Once the picture was squeezed to 200 or less, the window is split in halves.
        canvasPlace.width = canvasPlace.width <= 200 ? truncated(w / 2) : truncated(w - 200);
        textPlace.left = canvasPlace.width;
        textPlace.width = truncated(w - canvasPlace.width);
    } else {
        canvasPlace.width = truncated(w - 20);
        textPlace.width = truncated(w - 17);
    }
    textPlace.height = truncated(h - 128);
    canvasPlace.height = truncated(h - 130);
    picture.setPlace(canvasPlace);
    text.setPlace(textPlace);

    const int buttonsTop = truncated(h - 121);
    window_.control(role::openButton).move(truncated(w / 2 - 179), buttonsTop);
    window_.control(role::editButton).move(truncated(w / 2 - 75), buttonsTop);
    window_.control(role::viewButton).move(truncated(w / 2 + 29), buttonsTop);
    window_.control(role::exitButton).move(truncated(w / 2 + 133), buttonsTop);
    window_.control(role::textColorPicker).move(truncated(w / 2 + 260), truncated(h - 118));
    platform::Control& bar = window_.control(role::statusBar);
    bar.resize(truncated(w - 6), bar.place().height);
    statusBar().setPaneWidth(pathPane, truncated(w - 180));
}

void Viewer::dataAlone()
{
    platform::MenuItem& alone = window_.menuItem(role::dataAloneMenuItem);
    if (alone.checked())
        return;
    platform::Control& picture = canvas();
    picture.resize(picture.place().width + 200, picture.place().height);
    platform::Control& text = textBox();
    text.setPlace({0, text.place().top, picture.place().width, text.place().height});
    alone.setChecked(true);
    window_.menuItem(role::sideBySideMenuItem).setChecked(false);
}

void Viewer::sideBySide()
{
    platform::MenuItem& apart = window_.menuItem(role::sideBySideMenuItem);
    if (apart.checked())
        return;
    platform::Control& picture = canvas();
    picture.resize(picture.place().width - 200, picture.place().height);
    platform::Control& text = textBox();
    text.setPlace({picture.place().width, text.place().top, 200, text.place().height});
    window_.menuItem(role::dataAloneMenuItem).setChecked(false);
    apart.setChecked(true);
}

} // namespace veil::viewer

#include "viewer/viewer.h"

#include "common/carrier_file.h"
#include "common/handoff.h"
#include "common/rules.h"
#include "core/seal.h"
#include "core/secret.h"
#include "platform/files/files.h"
#include "viewer/texts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace veil::viewer {

using platform::Buttons;

namespace {

// The editor lies beside the viewer.
constexpr std::string_view editorName = "veilpic";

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

// The formulas take the window's outer size, frame and all: a control placed by them
// can reach past the client area, where the window cuts it off (a text box's scroll
// bar with it). Such a control ends at the client area's edge instead.
platform::Rect endedWithin(platform::Rect place, platform::Size client)
{
    place.width = std::max(0, std::min(place.width, client.width - place.left));
    place.height = std::max(0, std::min(place.height, client.height - place.top));
    return place;
}

} // namespace

Viewer::Viewer(platform::Runtime& runtime, Assets assets)
    : Shell(runtime, mainWindowSpec(assets), assets.aboutBackground, statusPaneWidths),
      assets_(std::move(assets)), canvasFormula_(canvas().place()), textFormula_(textBox().place())
{
    bindHandlers();
}

Viewer::~Viewer() = default;

void Viewer::bindHandlers()
{
    window_.onResized([this] { layout(); });
    window_.pictureButton(role::openButton).onClicked([this] { openPicture(); });
    window_.pictureButton(role::editButton).onClicked([this] { edit(); });
    window_.pictureButton(role::viewButton).onClicked([this] { view(); });
    window_.pictureButton(role::exitButton).onClicked([this] { window_.destroy(); });
    window_.menuItem(role::openMenuItem).onSelected([this] { openPicture(); });
    window_.menuItem(role::editMenuItem).onSelected([this] { edit(); });
    window_.menuItem(role::dataAloneMenuItem).onSelected([this] { dataAlone(); });
    window_.menuItem(role::sideBySideMenuItem).onSelected([this] { sideBySide(); });
}

void Viewer::created()
{
    // The text stands where the picture is.
    textFormula_ = canvasFormula_;
    showPictureAndText();
    openStartFiles();
}

void Viewer::enterState(ViewerState state)
{
    applyLook(stateLook(state, assets_));
    state_ = state;
}

// --- Loading ------------------------------------------------------------------------

bool Viewer::refusedWhileViewing()
{
    if (state_ != ViewerState::Viewing)
        return false;
    refuse(assets_.warningSound, texts::ViewingText, texts::ViewingTitle);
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
    // Whatever name the dialog gives is loaded: its filter offers the kinds. Pictures
    // are only read: a read-only picture shows like any other.
    showLoaded(*path, common::readOrNothing(*path));
}

void Viewer::picturesDropped(const Text& paths)
{
    if (refusedWhileViewing())
        return;
    // Several files arrive as one text ending in CR LF: no extension matches.
    if (!isPictureExtension(common::extensionOf(paths))) {
        refuse(assets_.warningSound, texts::UnsupportedTypeText, texts::UnsupportedTypeTitle);
        return;
    }
    showLoaded(paths, common::readOrNothing(paths));
}

void Viewer::showLoaded(const Text& path, Bytes file)
{
    // Classified before the canvas takes the bytes: one copy of a big picture.
    // Marker bytes inside the picture's own data are no trailer.
    const core::CarrierKind kind = core::carrierLayout(file).kind;
    takePicture(path, std::move(file));
    enterState(common::stateOfCarrier<ViewerState>(kind));
    loadedKind_ = kind;
    showPictureFacts();
    play(assets_.loadedSound);
}

// --- Viewing ------------------------------------------------------------------------

void Viewer::view()
{
    if (!pictureLoaded())
        play(assets_.deniedSound);
    else if (state_ == ViewerState::Bare)
        play(assets_.warningSound);
    else if (state_ == ViewerState::Viewing)
        leaveText();
    else
        showHiddenText();
}

void Viewer::leaveText()
{
    // Back to what the last load found; pane 2 keeps its word.
    const ViewerState back =
        loadedKind_ == core::CarrierKind::Sealed ? ViewerState::SealedLocked : ViewerState::PlainData;
    applyLook({stateLook(back, assets_).controls, {}});
    state_ = back;
    play(assets_.backSound);
}

void Viewer::showHiddenText()
{
    // The file as it is now, read from its end (and its picture's headers): a big
    // picture costs no whole read. The extractions need only the last trailer.
    const std::optional<core::CarrierRead> carrier =
        common::readCarrier(currentPath(), core::ImageWalk::IfMarked);
    const Bytes last = carrier ? carrier->last : Bytes();
    switch (carrier ? carrier->layout.kind : core::CarrierKind::None) {
    case core::CarrierKind::Plain:
        showText(core::extractPlainText(last), assets_.successSound);
        break;
    case core::CarrierKind::None:
        messageBox(texts::NotSealedText, texts::DecryptTitle, Buttons::Ok);
        break;
    case core::CarrierKind::Sealed:
        unsealAndShow(last);
        break;
    }
}

void Viewer::unsealAndShow(const Bytes& sealedTrailer)
{
    std::optional<Text> typed =
        runtime_.passwordDialog(window_, Text(texts::EnterPasswordText), Text(texts::DecryptTitle));
    if (!typed)
        return;
    // Ours is wiped after use; the dialog's own copies are the toolkit's.
    const core::Secret password = core::Secret::taken(std::move(*typed));
    // A sealed text always embeds a password: an empty one is wrong, whatever a
    // crafted payload would accept.
    const core::UnsealResult result =
        password.empty() ? core::UnsealResult{} : core::unsealText(sealedTrailer, password);
    placeWrongPasswordNotice();
    if (result.accepted) {
        showText(result.text, assets_.unlockSound);
        return;
    }
    platform::Label& notice = window_.label(role::noticeLabel);
    notice.setVisible(true);
    notice.setCaption(Text(texts::WrongPassword));
    play(assets_.deniedSound);
}

void Viewer::placeWrongPasswordNotice()
{
    // Centred on the window as it is now; the count starts whatever the answer was.
    const platform::Size outer = window_.outerSize();
    window_.control(role::noticeLabel).move(truncated(outer.width / 2.0 - 50), truncated(outer.height / 2.0));
    window_.timer(role::noticeTimer).setPeriod(noticeMs);
}

void Viewer::showText(const Text& text, const Bytes& sound)
{
    enterState(ViewerState::Viewing);
    textBox().setText(text);
    play(sound);
}

// --- Handing over to the editor ------------------------------------------------------

void Viewer::edit()
{
    if (!pictureLoaded()) {
        play(assets_.deniedSound);
        return;
    }
    // The path's bytes and nothing else, whole or not at all, never through a link.
    if (!common::writeHandoff(runtime_, currentPath())) {
        refuse(assets_.deniedSound, texts::HandoffWriteText, texts::HandoffWriteTitle);
        return;
    }
    // By its path, no shell: a folder with spaces starts the right program. The
    // hand-off file stays when it does not start, for the editor started by hand.
    if (!runtime_.startProgram(
            platform::joinPath(runtime_.programDirectory(), platform::executableName(editorName))))
        refuse(assets_.deniedSound, texts::EditorMissingText, texts::EditorMissingTitle);
}

// --- Layout -----------------------------------------------------------------------------

void Viewer::layout()
{
    const platform::Size outer = window_.outerSize();
    layOutPictureAndText(outer.width, outer.height);
    layOutButtonRow(outer.width, outer.height);
}

void Viewer::layOutPictureAndText(double w, double h)
{
    if (window_.menuItem(role::sideBySideMenuItem).checked()) {
        // Once the picture was squeezed to 200 or less, the window is split in halves.
        canvasFormula_.width = canvasFormula_.width <= 200 ? truncated(w / 2) : truncated(w - 200);
        textFormula_.left = canvasFormula_.width;
        textFormula_.width = truncated(w - canvasFormula_.width);
    } else {
        canvasFormula_.width = truncated(w - 20);
        textFormula_.width = truncated(w - 17);
    }
    textFormula_.height = truncated(h - 128);
    canvasFormula_.height = truncated(h - 130);
    showPictureAndText();
}

// The formulas go on from their own places, not from the ones cut at the edge: a
// switch there and back gives the places it gave before.
void Viewer::showPictureAndText()
{
    const platform::Size client = window_.clientSize();
    canvas().setPlace(endedWithin(canvasFormula_, client));
    textBox().setPlace(endedWithin(textFormula_, client));
}

void Viewer::layOutButtonRow(double w, double h)
{
    const platform::Size client = window_.clientSize();
    const auto place = [&](std::string_view role, double left, double top, platform::Size size) {
        window_.control(role).setPlace(
            endedWithin({truncated(left), truncated(top), size.width, size.height}, client));
    };
    place(role::openButton, w / 2 - 179, h - 121, buttonSize);
    place(role::editButton, w / 2 - 75, h - 121, buttonSize);
    place(role::viewButton, w / 2 + 29, h - 121, buttonSize);
    place(role::exitButton, w / 2 + 133, h - 121, buttonSize);
    place(role::textColorPicker, w / 2 + 260, h - 118, colorPickerSize);

    // The bar keeps to the client area's bottom; its width and its panes end at the
    // client area's right edge at the latest.
    platform::Control& bar = window_.control(role::statusBar);
    const int barWidth = std::max(0, std::min(truncated(w - 6), client.width - bar.place().left));
    bar.resize(barWidth, bar.place().height);
    std::array<int, statusPaneWidths.size()> widths = statusPaneWidths;
    widths[pathPane] = truncated(w - 180);
    int left = 0;
    for (std::size_t pane = 0; pane < widths.size(); ++pane) {
        const int width = std::max(0, std::min(widths[pane], barWidth - left));
        statusBar().setPaneWidth(int(pane), width);
        left += width;
    }
}

void Viewer::dataAlone()
{
    platform::MenuItem& alone = window_.menuItem(role::dataAloneMenuItem);
    if (alone.checked())
        return;
    canvasFormula_.width += 200;
    textFormula_.left = 0;
    textFormula_.width = canvasFormula_.width;
    showPictureAndText();
    alone.setChecked(true);
    window_.menuItem(role::sideBySideMenuItem).setChecked(false);
}

void Viewer::sideBySide()
{
    platform::MenuItem& apart = window_.menuItem(role::sideBySideMenuItem);
    if (apart.checked())
        return;
    canvasFormula_.width -= 200;
    textFormula_.left = canvasFormula_.width;
    textFormula_.width = 200;
    showPictureAndText();
    window_.menuItem(role::dataAloneMenuItem).setChecked(false);
    apart.setChecked(true);
}

} // namespace veil::viewer

#include "editor/editor.h"

#include "common/carrier_file.h"
#include "common/handoff.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "core/secret.h"
#include "editor/rules.h"
#include "editor/texts.h"
#include "editor/window_table.h"
#include "platform/files/files.h"

#include <utility>

namespace veil::editor {

using platform::Answer;
using platform::Buttons;

namespace {

// The whole new content of a picture or text file, checked by reading its tail back.
platform::WriteOptions checkedWrite(std::string_view tail)
{
    platform::WriteOptions options;
    options.followLinks = true;
    options.verifyTail = tail.size();
    return options;
}

bool writeFile(const Text& path, std::string_view text)
{
    return platform::writeWholeFile(path, {text}, checkedWrite(text)).ok;
}

// `head` (bytes of a picture file) followed by `tail`.
platform::IoResult writeFile(const Text& path, const platform::FileHead& head, std::string_view tail)
{
    return platform::writeWholeFile(path, head, {tail}, checkedWrite(tail));
}

} // namespace

Editor::Editor(platform::Runtime& runtime, Assets assets)
    : Shell(runtime, mainWindowSpec(assets), assets.aboutBackground, statusPaneWidths), assets_(std::move(assets))
{
    bindHandlers();
}

Editor::~Editor() = default;

platform::EditBox& Editor::passwordBox()
{
    return window_.editBox(role::passwordBox);
}

platform::CheckBox& Editor::encryptCheck()
{
    return window_.checkBox(role::encryptCheck);
}

void Editor::bindHandlers()
{
    window_.onActivated([this] { drawDropHint(); });
    window_.pictureButton(role::saveButton).onClicked([this] { saveInPlace(); });
    window_.pictureButton(role::saveAsButton).onClicked([this] { saveCopy(); });
    window_.pictureButton(role::clearButton).onClicked([this] { clear(); });
    window_.pictureButton(role::exportButton).onClicked([this] { exportText(); });
    window_.pictureButton(role::unlockButton).onClicked([this] { unseal(); });
    passwordBox().onKeyPressed([this](int key) {
        if (key == platform::KeyEnter)
            unseal();
    });
    encryptCheck().onClicked([this] { encryptClicked(); });
    window_.menuItem(role::addPictureMenuItem).onSelected([this] { addPicture(); });
    window_.menuItem(role::importTextMenuItem).onSelected([this] { importByMenu(); });
}

void Editor::resetPasswordRow()
{
    encryptCheck().setChecked(false);
    passwordBox().setText({});
    passwordBox().setEnabled(false);
}

// --- Opening ----------------------------------------------------------------------

void Editor::picturesDropped(const Text& paths)
{
    loadPicture(paths);
}

void Editor::created()
{
    window_.bindDropTarget(role::textBox, [this](const platform::Drop& drop) { textDropped(drop); });
    // The viewer handed a picture over on purpose: that one is opened, or refused,
    // whatever the editor was started on besides.
    if (!takeUpHandoff())
        openStartFiles();
}

bool Editor::takeUpHandoff()
{
    // The program folder first; where the viewer could not write there, the user's own.
    Text path;
    for (const Text& candidate : common::handoffReadPaths(runtime_))
        if (platform::pathExists(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty())
        return false;
    // The viewer wrote the picture's path and nothing else; a file that cannot be read
    // (a directory, a FIFO) or is no hand-off (a link, another user's, a long one, a
    // path to another computer) gives an empty path, which is refused like any other.
    loadPicture(common::readHandoff(path));
    // Whatever became of the path: the next start must not open it again.
    (void)platform::removeFile(path);
    return true;
}

void Editor::loadPicture(const Text& path)
{
    if (!isPictureExtension(extensionOf(path))) {
        messageBox(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle, Buttons::Ok);
        return;
    }
    takeFile(path);
    showPictureFacts();
}

void Editor::addPicture()
{
    const std::optional<Text> path =
        runtime_.openFileDialog(window_, Text(openPictureDialog.title), Text(openPictureDialog.filter));
    if (!path || path->empty())
        return;
    // Whatever name was typed is taken; the size and path panes keep what they showed.
    takeFile(*path);
}

void Editor::takeFile(const Text& path)
{
    // Read once, for reading only: the classification reads the end of these bytes,
    // then the canvas takes them (one copy of a big picture), so a read-only picture
    // shows its hidden text too. A save later refuses to write over a picture that
    // another program changed since.
    Bytes file = common::readOrNothing(path, &loadedStamp_);
    showCarrierState(file);
    takePicture(path, std::move(file));
    // A file that shows no picture leaves the canvas empty: the hint says what to do.
    drawDropHint();
}

void Editor::showCarrierState(std::string_view file)
{
    // Marker bytes inside the picture's own data are no trailer.
    const core::CarrierLayout layout = core::carrierLayout(file);
    const EditorState state = common::stateOfCarrier<EditorState>(layout.kind);
    applyLook(stateLook(state));
    if (state == EditorState::PlainData)
        textBox().setText(core::extractPlainText(file.substr(std::size_t(layout.lastStart))));
}

// --- Saving -----------------------------------------------------------------------

std::optional<Editor::Trailer> Editor::plainTrailer(const Text& text)
{
    // A plain trailer is read back from its last FieldSep, so a text holding those
    // bytes would come back cut: the user decides before anything is written.
    if (core::findFirstBytes(text, core::FieldSep) != core::npos &&
        messageBox(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo) != Answer::Yes)
        return std::nullopt;
    return fits(Trailer{core::buildPlainTrailer(text), false});
}

std::optional<Editor::Trailer> Editor::fits(Trailer trailer)
{
    // Longer than any reader looks back for: it would not read back.
    if (trailer.bytes.size() > core::MaxTrailerSize) {
        messageBox(texts::TextTooLongText, texts::SaveDataTitle, Buttons::Ok);
        return std::nullopt;
    }
    return trailer;
}

bool Editor::takesTrailer(const core::CarrierLayout& layout)
{
    // Data that runs to the file's end would take the text as more of the picture: it
    // would show changed, or not at all. The user decides.
    return layout.image.kind != core::ImageEndKind::RunsPastEnd ||
           messageBox(texts::PictureRunsToEndText, texts::SaveDataTitle, Buttons::YesNo) == Answer::Yes;
}

std::optional<Editor::Trailer> Editor::chooseTrailer()
{
    const Text text = textBox().text();
    if (!encryptCheck().checked())
        return plainTrailer(text);
    // The box's copy is the runtime's; ours is wiped once sealed.
    const core::Secret password = core::Secret::taken(passwordBox().text());
    if (!password.empty())
        return fits(Trailer{core::sealText(text, password), true});
    if (messageBox(texts::EmptyPasswordText, texts::EmptyPasswordTitle, Buttons::YesNo) != Answer::Yes) {
        messageBox(texts::SaveRefusedText, texts::SaveDataTitle, Buttons::Ok);
        return std::nullopt;
    }
    return plainTrailer(text);
}

void Editor::reportSave(bool ok)
{
    play(ok ? assets_.successSound : assets_.failureSound);
    showNotice(ok ? texts::SaveSucceeded : texts::SaveFailed, saveNoticeMs);
}

void Editor::reportSave(const platform::IoResult& result)
{
    // The notice only for a save that left the file as it was; where it changed, or
    // another program had changed it, a message says what became of it.
    std::string_view text;
    Text damaged;
    if (result.changed) {
        text = texts::SaveChangedText;
    } else if (result.damaged) {
        damaged = result.keptAs.empty() ? Text(texts::SaveDamagedLostText)
                                        : Text(texts::SaveDamagedKeptText) + "\n" + result.keptAs;
        text = damaged;
    } else if (result.replaced) {
        text = texts::SaveUnconfirmedText;
    } else {
        reportSave(result.ok);
        return;
    }
    refuse(assets_.failureSound, text, texts::SaveDataTitle);
}

std::optional<Editor::Trailer> Editor::trailerFor(const core::CarrierRead& carrier)
{
    if (!takesTrailer(carrier.layout))
        return std::nullopt;
    return chooseTrailer();
}

platform::IoResult Editor::writePicture(const Text& target, const core::CarrierRead& carrier,
                                        const Trailer& trailer)
{
    // Every old trailer at the end goes, sealed ones too: no earlier text survives
    // behind the new one, in place or in a copy. The picture's bytes go from the old
    // file to the new one inside the kernel, never through this program's memory, which
    // already holds the picture. Written to a temporary file and renamed over the
    // target, then read back: a failed or interrupted write leaves the old file as it
    // was. A picture that changed since it was opened is not written.
    const platform::FileHead head{currentPath(), carrier.layout.keep, carrier.layout.fileSize, loadedStamp_};
    return writeFile(target, head, trailer.bytes);
}

void Editor::saveInPlace()
{
    if (!pictureLoaded())
        return;
    runtime_.setWaitCursor(true);
    const bool attempted = writeInPlace();
    runtime_.setWaitCursor(false);
    if (attempted)
        resetPasswordRow();
}

bool Editor::writeInPlace()
{
    // Only the file's end and the picture's structure are read: they tell which old
    // trailers go.
    const std::optional<core::CarrierRead> carrier =
        common::readCarrier(currentPath(), core::ImageWalk::Always);
    if (!carrier || carrier->layout.fileSize == 0) {
        // Deleted, moved or unreadable since loading: there is no picture to write back,
        // and a file holding only a trailer must never replace it.
        reportSave(false);
        return true;
    }
    const std::optional<Trailer> trailer = trailerFor(*carrier);
    if (!trailer)
        return false;
    const platform::IoResult result = writePicture(currentPath(), *carrier, *trailer);
    reportSave(result);
    keepStampAfterSave(result);
    if (trailer->sealed && result.ok)
        statusBar().setPaneText(dataStatePane, Text(texts::StateEncrypted));
    return true;
}

void Editor::keepStampAfterSave(const platform::IoResult& result)
{
    // The picture as this save left it. Where the write could not be confirmed, the file
    // holds it all the same; a damaged one keeps the old stamp, so that no save goes
    // into it before it was opened again.
    platform::FileStamp now;
    if (result.ok)
        loadedStamp_ = result.stamp;
    else if (result.replaced && platform::readFileStamp(currentPath(), now))
        loadedStamp_ = now;
}

void Editor::saveCopy()
{
    if (!pictureLoaded())
        return;
    const std::optional<Text> target =
        runtime_.saveFileDialog(window_, Text(saveCopyDialog.title), Text(saveCopyDialog.filter));
    if (!target || target->empty())
        return;
    const bool passwordRowUsed = encryptCheck().checked();
    // Held open (shared) until the copy is written, so a copy aimed at the loaded
    // picture itself fails and leaves the picture untouched.
    platform::SharedHold hold;
    const std::optional<core::CarrierRead> carrier = readForCopy(hold);
    if (!carrier) {
        // Never a "picture" holding only a trailer.
        reportSave(false);
    } else {
        const std::optional<Trailer> trailer = trailerFor(*carrier);
        if (!trailer)
            return;
        writeCopy(*target, *carrier, *trailer);
    }
    if (passwordRowUsed)
        resetPasswordRow();
}

std::optional<core::CarrierRead> Editor::readForCopy(platform::SharedHold& hold)
{
    std::uint64_t size = 0;
    Bytes none;
    if (!platform::readFileTail(currentPath(), 0, none, &size, &hold) || size == 0)
        return std::nullopt;
    std::optional<core::CarrierRead> carrier = common::readCarrier(currentPath(), core::ImageWalk::Always);
    if (!carrier || carrier->layout.fileSize != size)
        return std::nullopt;
    return carrier;
}

void Editor::writeCopy(const Text& target, const core::CarrierRead& carrier, const Trailer& trailer)
{
    const platform::IoResult result = writePicture(target, carrier, trailer);
    reportSave(result);
    if (result.ok)
        runtime_.setDialogFolder(platform::folderOf(target));
}

// --- Unsealing and the password row ----------------------------------------------

void Editor::unseal()
{
    const core::Secret password = core::Secret::taken(passwordBox().text());
    if (password.empty()) {
        refuse(assets_.errorSound, texts::EnterPasswordText, texts::DecryptTitle);
        return;
    }
    // From the file's end: the sealed text lies behind its last SealedOpen.
    const std::optional<core::CarrierRead> carrier =
        common::readCarrier(currentPath(), core::ImageWalk::IfMarked);
    core::UnsealResult result = carrier && carrier->layout.kind == core::CarrierKind::Sealed
                                    ? core::unsealText(carrier->last, password)
                                    : core::UnsealResult{};
    if (!result.accepted) {
        refuse(assets_.errorSound, texts::WrongPasswordText, texts::DecryptTitle);
        passwordBox().setText({});
        // Still ticked: the user can type again at once.
        passwordBox().setEnabled(encryptCheck().checked());
        return;
    }
    showNotice(texts::UnsealSucceeded, unsealNoticeMs);
    play(assets_.unlockSound);
    applyLook(stateLook(EditorState::Unsealed));
    textBox().setText(result.text);
}

void Editor::encryptClicked()
{
    if (!pictureLoaded()) {
        refuse(assets_.errorSound, texts::AddDataFirstText, texts::NoDataTitle);
        encryptCheck().setChecked(false);
        return;
    }
    if (encryptCheck().checked()) {
        passwordBox().setEnabled(true);
    } else {
        passwordBox().setText({});
        passwordBox().setEnabled(false);
    }
}

// --- Import, export, clearing -------------------------------------------------------

void Editor::importFile(const Text& path)
{
    // Read-only: a read-only text file imports; one that cannot be read empties the box.
    textBox().setText(textFileContent(common::readOrNothing(path)));
}

void Editor::importByMenu()
{
    const std::optional<Text> path =
        runtime_.openFileDialog(window_, Text(openTextDialog.title), Text(openTextDialog.filter));
    if (!path || path->empty())
        return;
    importFile(*path);
}

void Editor::textDropped(const platform::Drop& drop)
{
    if (!drop.files) {
        textBox().setText(core::bytesToText(drop.text));
        return;
    }
    if (!isTextExtension(extensionOf(drop.text))) {
        messageBox(texts::OnlyTxtText, texts::FormatTitle, Buttons::Ok);
        return;
    }
    importFile(drop.text);
}

void Editor::exportText()
{
    const Text text = textBox().text();
    if (text.empty()) {
        refuse(assets_.errorSound, texts::NothingToExportText,
                       texts::ExportDataTitle);
        return;
    }
    const std::optional<Text> target =
        runtime_.saveFileDialog(window_, Text(exportTextDialog.title), Text(exportTextDialog.filter));
    if (!target || target->empty())
        return;
    // The file is replaced whole: an existing longer file keeps no old tail behind the
    // text, and a failed write leaves it as it was. The whole text is read back before
    // success is reported, as after a save.
    const bool ok = writeFile(*target, text);
    play(ok ? assets_.successSound : assets_.failureSound);
    showNotice(ok ? texts::ExportSucceeded : texts::ExportFailed, saveNoticeMs);
}

void Editor::clear()
{
    play(assets_.clearSound);
    applyLook(clearedLook());
    canvas().setPicture({});
    // At once, not at the next activation: the empty canvas asks for a picture.
    drawDropHint();
}

// --- Window services --------------------------------------------------------------

// At every activation and whenever the canvas has just been left empty.
void Editor::drawDropHint()
{
    if (pictureLoaded())
        return;
    const platform::Rect place = canvas().place();
    const int x = static_cast<int>(place.width / 2.0 - 30);
    const int y = static_cast<int>(place.height / 2.0);
    canvas().drawText(x, y, Text(texts::DropHint));
}

} // namespace veil::editor

#include "editor/editor.h"

#include "common/about.h"
#include "common/carrier_file.h"
#include "common/feedback.h"
#include "common/handoff.h"
#include "common/tray.h"
#include "core/carrier.h"
#include "core/seal.h"
#include "editor/rules.h"
#include "editor/texts.h"
#include "editor/window_table.h"
#include "platform/files.h"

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
bool writeFile(const Text& path, const platform::FileHead& head, std::string_view tail)
{
    return platform::writeWholeFile(path, head, {tail}, checkedWrite(tail)).ok;
}

// A file that cannot be read gives no bytes.
Bytes readOrNothing(const Text& path)
{
    Bytes bytes;
    if (!platform::readWholeFile(path, bytes))
        bytes.clear();
    return bytes;
}

} // namespace

Editor::Editor(platform::Runtime& runtime, Assets assets)
    : runtime_(runtime), assets_(std::move(assets)), window_(runtime.createWindow(mainWindowSpec(assets_)))
{
    bindHandlers();
}

Editor::~Editor() = default;

void Editor::open()
{
    runtime_.open(window_);
}

platform::EditBox& Editor::textBox()
{
    return window_.editBox(role::textBox);
}

platform::EditBox& Editor::passwordBox()
{
    return window_.editBox(role::passwordBox);
}

platform::CheckBox& Editor::encryptCheck()
{
    return window_.checkBox(role::encryptCheck);
}

platform::StatusBar& Editor::statusBar()
{
    return window_.statusBar(role::statusBar);
}

platform::Canvas& Editor::canvas()
{
    return window_.canvas(role::pictureCanvas);
}

void Editor::bindHandlers()
{
    window_.onCreated([this] { onCreated(); });
    window_.onActivated([this] { activated(); });
    common::bindTray(runtime_, window_, assets_.icon, texts::WindowTitle, role::trayMenu,
                     role::showWindowMenuItem);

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
    window_.colorPicker(role::textColorPicker).onChanged([this](platform::Color color) {
        textBox().setTextColor(color);
    });
    common::bindNoticeTimer(window_, role::noticeLabel, role::noticeTimer);

    window_.menuItem(role::addPictureMenuItem).onSelected([this] { addPicture(); });
    window_.menuItem(role::importTextMenuItem).onSelected([this] { importByMenu(); });
    window_.menuItem(role::aboutMenuItem).onSelected([this] { about(); });
    window_.menuItem(role::exitMenuItem).onSelected([this] { window_.destroy(); });
}

// --- Feedback -------------------------------------------------------------------

void Editor::showNotice(std::string_view text, int periodMs)
{
    common::showNotice(window_, role::noticeLabel, role::noticeTimer, text, periodMs);
}

void Editor::play(const std::string& clip)
{
    runtime_.playSound(clip);
}

Answer Editor::ask(std::string_view text, std::string_view title, Buttons buttons)
{
    return runtime_.messageBox(window_, Text(text), Text(title), buttons);
}

bool Editor::pictureLoaded()
{
    // The canvas keeps only bytes that decode, and a decoded picture has a size: asking
    // for the size spares a copy of the picture at every activation.
    const platform::Size size = canvas().pictureSize();
    return size.width > 0 && size.height > 0;
}

void Editor::resetPasswordRow()
{
    encryptCheck().setChecked(false);
    passwordBox().setText({});
    passwordBox().setEnabled(false);
}

// --- Opening ----------------------------------------------------------------------

void Editor::onCreated()
{
    window_.bindDropTarget(role::pictureCanvas, [this](const platform::Drop& drop) {
        if (drop.files)
            loadPicture(drop.text);
    });
    window_.bindDropTarget(role::textBox, [this](const platform::Drop& drop) { textDropped(drop); });
    for (const int width : statusPaneWidths)
        statusBar().addPane(width);
    takeUpHandoff();
}

void Editor::takeUpHandoff()
{
    // The program folder first; where the viewer could not write there, the user's own.
    Text path;
    for (const Text& candidate : common::handoffReadPaths(runtime_))
        if (platform::pathExists(candidate)) {
            path = candidate;
            break;
        }
    if (path.empty())
        return;
    // The viewer wrote the picture's path and nothing else; a file that cannot be read
    // (a directory, a FIFO) gives an empty path, which is refused like any other.
    const Text picture = core::bytesToText(readOrNothing(path));
    loadPicture(picture);
    // Whatever became of the path: the next start must not open it again.
    (void)platform::removeFile(path);
}

void Editor::loadPicture(const Text& path)
{
    if (!isPictureExtension(extensionOf(path))) {
        ask(texts::UnsupportedTypeText, texts::UnsupportedTypeTitle, Buttons::Ok);
        return;
    }
    // Read once, for reading only: the classification reads the end of these bytes,
    // then the canvas takes them (one copy of a big picture), so a read-only picture
    // shows its hidden text too.
    Bytes file = readOrNothing(path);
    refreshCarrierState(file);
    canvas().setPicture(std::move(file));
    currentPath_ = path;
    statusBar().setPaneText(sizePane, sizeCaption(canvas().pictureSize()));
    statusBar().setPaneText(pathPane, path);
    rememberFolderOf(path);
}

void Editor::rememberFolderOf(const Text& picture)
{
    // The next file dialog opens where the user's pictures just were.
    if (pictureLoaded())
        runtime_.setDialogFolder(platform::folderOf(picture));
}

void Editor::addPicture()
{
    const std::optional<Text> path =
        runtime_.openFileDialog(window_, Text(openPictureDialog.title), Text(openPictureDialog.filter));
    if (!path || path->empty())
        return;
    // Whatever name was typed is taken; the size and path panes keep what they showed.
    Bytes file = readOrNothing(*path);
    refreshCarrierState(file);
    canvas().setPicture(std::move(file));
    currentPath_ = *path;
    rememberFolderOf(*path);
}

void Editor::refreshCarrierState(std::string_view file)
{
    const core::CarrierKind kind = core::classifyCarrier(file);
    const EditorState state = kind == core::CarrierKind::Sealed  ? EditorState::SealedLocked
                              : kind == core::CarrierKind::Plain ? EditorState::PlainData
                                                                 : EditorState::Bare;
    common::apply(window_, role::statusBar, stateLook(state));
    if (state == EditorState::PlainData)
        textBox().setText(core::extractPlainText(file));
}

// --- Saving -----------------------------------------------------------------------

std::optional<Editor::Trailer> Editor::plainTrailer(const Text& text)
{
    // A plain trailer is read back from its last FieldSep, so a text holding those
    // bytes would come back cut: the user decides before anything is written.
    if (core::findFirstBytes(text, core::FieldSep) != core::npos &&
        ask(texts::FieldSepInText, texts::SaveDataTitle, Buttons::YesNo) != Answer::Yes)
        return std::nullopt;
    return Trailer{core::buildPlainTrailer(text), false};
}

std::optional<Editor::Trailer> Editor::chooseTrailer()
{
    const Text text = textBox().text();
    if (!encryptCheck().checked())
        return plainTrailer(text);
    const Text password = passwordBox().text();
    if (!password.empty())
        return Trailer{core::sealText(text, password), true};
    if (ask(texts::EmptyPasswordText, texts::EmptyPasswordTitle, Buttons::YesNo) != Answer::Yes) {
        ask(texts::SaveRefusedText, texts::SaveDataTitle, Buttons::Ok);
        return std::nullopt;
    }
    return plainTrailer(text);
}

void Editor::reportSave(bool ok)
{
    play(ok ? assets_.successSound : assets_.failureSound);
    showNotice(ok ? texts::SaveSucceeded : texts::SaveFailed, saveNoticeMs);
}

void Editor::saveInPlace()
{
    if (!pictureLoaded())
        return;
    runtime_.setWaitCursor(true);
    // Only the file's end is read: it tells whether an old plain trailer is to be
    // stripped. The picture's bytes go from the old file to the new one inside the
    // kernel, never through this program's memory, which already holds the picture.
    std::uint64_t size = 0;
    const Bytes tail = common::readCarrierTail(currentPath_, &size);
    if (size == 0) {
        // Deleted, moved or unreadable since loading: there is no picture to write back,
        // and a file holding only a trailer must never replace it.
        reportSave(false);
        runtime_.setWaitCursor(false);
        resetPasswordRow();
        return;
    }
    const std::optional<Trailer> trailer = chooseTrailer();
    if (!trailer) {
        runtime_.setWaitCursor(false);
        return;
    }
    // The tail reaches back to the last FieldSep, where the cut falls.
    std::uint64_t kept = size;
    if (tail.ends_with(core::PlainMark))
        kept = size - tail.size() + core::stripPlainTrailer(tail).size();
    // Written to a temporary file and renamed over the picture, then read back: a
    // failed or interrupted write leaves the old picture as it was. A picture that
    // changed since its end was read is not written.
    const bool written =
        writeFile(currentPath_, platform::FileHead{currentPath_, kept, size}, trailer->bytes);
    reportSave(written);
    if (trailer->sealed && written)
        statusBar().setPaneText(dataStatePane, Text(texts::StateEncrypted));
    runtime_.setWaitCursor(false);
    resetPasswordRow();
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
    std::uint64_t size = 0;
    Bytes none;
    if (!platform::readFileTail(currentPath_, 0, none, &size, &hold) || size == 0) {
        // Never a "picture" holding only a trailer.
        reportSave(false);
        if (passwordRowUsed)
            resetPasswordRow();
        return;
    }
    const std::optional<Trailer> trailer = chooseTrailer();
    if (!trailer)
        return;
    // The copy keeps any old trailer in front of the new one; the picture's bytes are
    // copied inside the kernel, as in saveInPlace.
    const bool written = writeFile(*target, platform::FileHead{currentPath_, size, size}, trailer->bytes);
    reportSave(written);
    if (written)
        runtime_.setDialogFolder(platform::folderOf(*target));
    if (passwordRowUsed)
        resetPasswordRow();
}

// --- Unsealing and the password row ----------------------------------------------

void Editor::unseal()
{
    const Text password = passwordBox().text();
    if (password.empty()) {
        common::refuse(runtime_, window_, assets_.errorSound, texts::EnterPasswordText, texts::DecryptTitle);
        return;
    }
    // From the file's end: the sealed text lies behind its last SealedOpen.
    core::UnsealResult result = core::unsealText(common::readCarrierTail(currentPath_), password);
    if (!result.accepted) {
        common::refuse(runtime_, window_, assets_.errorSound, texts::WrongPasswordText, texts::DecryptTitle);
        passwordBox().setText({});
        // Still ticked: the user can type again at once.
        passwordBox().setEnabled(encryptCheck().checked());
        return;
    }
    showNotice(texts::UnsealSucceeded, unsealNoticeMs);
    play(assets_.unlockSound);
    common::apply(window_, role::statusBar, stateLook(EditorState::Unsealed));
    textBox().setText(result.text);
}

void Editor::encryptClicked()
{
    if (!pictureLoaded()) {
        common::refuse(runtime_, window_, assets_.errorSound, texts::AddDataFirstText, texts::NoDataTitle);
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
    textBox().setText(textFileContent(readOrNothing(path)));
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
        ask(texts::OnlyTxtText, texts::FormatTitle, Buttons::Ok);
        return;
    }
    importFile(drop.text);
}

void Editor::exportText()
{
    const Text text = textBox().text();
    if (text.empty()) {
        common::refuse(runtime_, window_, assets_.errorSound, texts::NothingToExportText,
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
    common::apply(window_, role::statusBar, clearedLook());
    canvas().setPicture({});
}

// --- Window services --------------------------------------------------------------

void Editor::activated()
{
    if (pictureLoaded())
        return;
    const platform::Rect place = canvas().place();
    const int x = static_cast<int>(place.width / 2.0 - 30);
    const int y = static_cast<int>(place.height / 2.0);
    canvas().drawText(x, y, Text(texts::DropHint));
}

void Editor::about()
{
    common::showAbout(runtime_, window_, assets_.icon, assets_.aboutBackground);
}

} // namespace veil::editor

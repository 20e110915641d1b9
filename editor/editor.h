#pragma once
// veilpic: the main window built from its table on the programs' shell, and the
// handlers bound to it. Every handler talks to the runtime interface only, so the same
// code runs on the null backend in tests and on the desktop.
#include "common/shell.h"
#include "core/carrier_layout.h"
#include "editor/assets.h"
#include "platform/files/files.h"
#include "platform/runtime/runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace veil::editor {

using platform::Bytes;
using platform::Text;

// open() raises the creation handler (drop targets, status panes, hand-off, else the
// picture it was started on), then shows; a save in place goes to currentPath().
class Editor : public common::Shell {
  public:
    // Builds mainWindow (hidden) and binds its handlers.
    Editor(platform::Runtime& runtime, Assets assets);
    explicit Editor(platform::Runtime& runtime) : Editor(runtime, Assets::load()) {}
    ~Editor() override;

    const Assets& assets() const { return assets_; }

  private:
    struct Trailer {
        Bytes bytes;
        bool sealed = false;
    };

    void bindHandlers();
    void picturesDropped(const Text& paths) override;
    void created() override;
    // Whether a hand-off file was there, taken or refused.
    bool takeUpHandoff();

    void loadPicture(const Text& path);
    void addPicture();
    void takeFile(const Text& path);
    void showCarrierState(std::string_view file);

    std::optional<Trailer> chooseTrailer();
    std::optional<Trailer> plainTrailer(const Text& text);
    std::optional<Trailer> fits(Trailer trailer);
    bool takesTrailer(const core::CarrierLayout& layout);
    std::optional<Trailer> trailerFor(const core::CarrierRead& carrier);
    platform::IoResult writePicture(const Text& target, const core::CarrierRead& carrier,
                                    const Trailer& trailer);
    void saveInPlace();
    // Whether a save was tried (the user may stop it first): only then is the password
    // row cleared.
    bool writeInPlace();
    void saveCopy();
    std::optional<core::CarrierRead> readForCopy(platform::SharedHold& hold);
    void writeCopy(const Text& target, const core::CarrierRead& carrier, const Trailer& trailer);
    void keepStampAfterSave(const platform::IoResult& result);
    void reportSave(bool ok);
    void reportSave(const platform::IoResult& result);

    void unseal();
    void encryptClicked();
    void importByMenu();
    void importFile(const Text& path);
    void textDropped(const platform::Drop& drop);
    void exportText();
    void clear();
    void drawDropHint();

    void resetPasswordRow();

    platform::EditBox& passwordBox();
    platform::CheckBox& encryptCheck();

    Assets assets_;
    // The loaded picture's file as it was read, or as the last save in place left it;
    // nothing when it could not be read.
    std::optional<platform::FileStamp> loadedStamp_;
};

} // namespace veil::editor

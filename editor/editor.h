#pragma once
// veilpic: the main window built from its table, and the handlers bound to it. Every
// handler talks to the runtime interface only, so the same code runs on the null
// backend in tests and on the desktop.
#include "editor/assets.h"
#include "platform/runtime/runtime.h"

#include <optional>
#include <string>
#include <string_view>

namespace veil::editor {

using platform::Bytes;
using platform::Text;

class Editor {
  public:
    // Builds mainWindow (hidden) and binds its handlers.
    Editor(platform::Runtime& runtime, Assets assets);
    explicit Editor(platform::Runtime& runtime) : Editor(runtime, Assets::load()) {}
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;
    ~Editor();

    platform::Window& window() { return window_; }
    const Assets& assets() const { return assets_; }
    // Raises the creation handler (drop targets, status panes, hand-off), then shows.
    void open();
    // The picture loaded last; a save in place goes here.
    const Text& currentPath() const { return currentPath_; }

  private:
    struct Trailer {
        Bytes bytes;
        bool sealed = false;
    };

    void bindHandlers();
    void onCreated();
    void takeUpHandoff();

    void loadPicture(const Text& path);
    void addPicture();
    void refreshCarrierState(std::string_view file);
    void rememberFolderOf(const Text& picture);

    std::optional<Trailer> chooseTrailer();
    std::optional<Trailer> plainTrailer(const Text& text);
    void saveInPlace();
    void saveCopy();
    void reportSave(bool ok);

    void unseal();
    void encryptClicked();
    void importByMenu();
    void importFile(const Text& path);
    void textDropped(const platform::Drop& drop);
    void exportText();
    void clear();
    void activated();
    void about();

    void showNotice(std::string_view text, int periodMs);
    void play(const std::string& clip);
    platform::Answer ask(std::string_view text, std::string_view title, platform::Buttons buttons);
    bool pictureLoaded();
    void resetPasswordRow();

    platform::EditBox& textBox();
    platform::EditBox& passwordBox();
    platform::CheckBox& encryptCheck();
    platform::StatusBar& statusBar();
    platform::Canvas& canvas();

    platform::Runtime& runtime_;
    Assets assets_;
    platform::Window& window_;
    Text currentPath_;
};

} // namespace veil::editor

#pragma once
// What both programs' main windows are and do alike: the roles and panes they share,
// the menus of help and of the tray, and the shell each program builds on: its window
// built hidden from its table, with the tray, the colour picker, the notice timer, the
// about and exit items bound, and at creation the picture's drop target and the status
// panes. The program adds its own controls' handlers and its commands.
#include "common/about.h"
#include "common/look.h"
#include "core/carrier_layout.h"
#include "platform/files/files.h"
#include "platform/runtime/runtime.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace veil::common {

namespace role {
inline constexpr std::string_view mainWindow = "mainWindow";
inline constexpr std::string_view pictureCanvas = "pictureCanvas";
inline constexpr std::string_view textBox = "textBox";
inline constexpr std::string_view noticeLabel = "noticeLabel";
inline constexpr std::string_view noticeTimer = "noticeTimer";
inline constexpr std::string_view textColorPicker = "textColorPicker";
inline constexpr std::string_view statusBar = "statusBar";

inline constexpr std::string_view mainMenu = "mainMenu";
inline constexpr std::string_view helpMenu = "helpMenu";
inline constexpr std::string_view aboutMenuItem = "aboutMenuItem";
inline constexpr std::string_view trayMenu = "trayMenu";
inline constexpr std::string_view showWindowMenuItem = "showWindowMenuItem";
inline constexpr std::string_view exitMenuItem = "exitMenuItem";
} // namespace role

// The status bar's panes, added at creation in this order.
inline constexpr int sizePane = 0;
inline constexpr int pathPane = 1;
inline constexpr int dataStatePane = 2;

// mainWindow with its title, icon and place. Each can be minimised, into the tray; one
// that can be resized can be maximised too.
platform::WindowSpec mainWindowDesign(std::string_view title, const platform::Bytes& icon, platform::Rect place,
                                      bool resizable);
// 帮助 with its one item, 关于.
platform::MenuNode helpMenu();
// 托盘菜单: the item that brings the window back (its caption is the program's), then 退出.
platform::MenuNode trayMenu(std::string_view showWindowCaption);

// A file's bytes; a file that cannot be read gives no bytes. With `stamp`, the stamp of
// the file as read, or nothing.
platform::Bytes readOrNothing(const platform::Text& path,
                              std::optional<platform::FileStamp>* stamp = nullptr);

// The state a loaded file puts a main window in, by the kind of its last trailer:
// both programs name these three states alike.
template <class State>
State stateOfCarrier(core::CarrierKind kind)
{
    switch (kind) {
    case core::CarrierKind::Sealed:
        return State::SealedLocked;
    case core::CarrierKind::Plain:
        return State::PlainData;
    case core::CarrierKind::None:
        break;
    }
    return State::Bare;
}

class Shell {
  public:
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    platform::Window& window() { return window_; }
    // Raises the creation handler, then shows. `startFiles`: what the program was started
    // on (commandLineFiles), which creation opens as a drop of them on the picture.
    void open(std::vector<platform::Text> startFiles = {});
    // The picture loaded last.
    const platform::Text& currentPath() const { return currentPath_; }

  protected:
    // Builds the window from `design` (hidden) and binds what both programs bind; the
    // about window shows `aboutBackground`, the tray the window's icon and title.
    Shell(platform::Runtime& runtime, const platform::WindowSpec& design, platform::Bytes aboutBackground,
          std::span<const int> statusPaneWidths);
    virtual ~Shell();

    // Files dropped on the picture, as one text (several arrive each ending in CR LF).
    virtual void picturesDropped(const platform::Text& paths) = 0;
    // The program's own part of creation, after the drop target and the panes.
    virtual void created() {}
    // The files the program was started on reach the picture's drop target as a drop of
    // them would: one picture loads, several or an empty name are refused alike. Nothing
    // when it was started on none.
    void openStartFiles();

    platform::Canvas& canvas();
    platform::EditBox& textBox();
    platform::StatusBar& statusBar();

    // Whether the canvas shows a picture.
    bool pictureLoaded();
    // The canvas takes `file`, which becomes the current picture; the next file dialog
    // opens where it lies when it showed.
    void takePicture(const platform::Text& path, platform::Bytes file);
    // The size and path panes describe the current picture.
    void showPictureFacts();
    void applyLook(const Look& look);

    void play(const platform::Bytes& clip);
    // A notice that the notice timer hides after `periodMs`.
    void showNotice(std::string_view text, int periodMs);
    platform::Answer messageBox(std::string_view text, std::string_view title, platform::Buttons buttons);
    // `sound` starts, then an OK-only message box opens while it plays.
    void refuse(const platform::Bytes& sound, std::string_view text, std::string_view title);

    platform::Runtime& runtime_;
    platform::Window& window_;

  private:
    void bindSharedHandlers();
    void onCreated();

    // The tray's and the about window's: the window's own icon and title.
    platform::Bytes icon_;
    platform::Text title_;
    platform::Bytes aboutBackground_;
    std::vector<int> statusPaneWidths_;
    std::vector<platform::Text> startFiles_;
    platform::Text currentPath_;
};

} // namespace veil::common

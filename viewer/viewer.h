#pragma once
// veilpeek: the main window built from its table, and the handlers bound to it. Every
// handler talks to the runtime interface only, so the same code runs on the null
// backend in tests and on the desktop.
#include "platform/runtime/runtime.h"
#include "viewer/assets.h"
#include "viewer/window_table.h"

#include "core/carrier.h"

#include <string_view>

namespace veil::viewer {

using platform::Bytes;
using platform::Text;

class Viewer {
  public:
    // Builds mainWindow (hidden) and binds its handlers.
    Viewer(platform::Runtime& runtime, Assets assets);
    explicit Viewer(platform::Runtime& runtime) : Viewer(runtime, Assets::load()) {}
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;
    ~Viewer();

    platform::Window& window() { return window_; }
    const Assets& assets() const { return assets_; }
    // Raises the creation handler (drop target, status panes, the text box's place),
    // then shows.
    void open();
    const Text& currentPath() const { return currentPath_; }
    ViewerState state() const { return state_; }

  private:
    void bindHandlers();
    void onCreated();

    void openPicture();
    void pictureDropped(const platform::Drop& drop);
    void showLoaded(const Text& path, Bytes file);
    bool refusedWhileViewing();
    void view();
    void showText(const Text& text, const Bytes& sound);
    void edit();

    void layout();
    void dataAlone();
    void sideBySide();

    void enter(ViewerState state);
    void play(const Bytes& clip);
    bool pictureLoaded();

    platform::Canvas& canvas();
    platform::EditBox& textBox();
    platform::StatusBar& statusBar();

    platform::Runtime& runtime_;
    Assets assets_;
    platform::Window& window_;
    Text currentPath_;
    ViewerState state_ = ViewerState::NoPicture;
    core::CarrierKind loadedKind_ = core::CarrierKind::None; // pane 2 shows its word
};

} // namespace veil::viewer

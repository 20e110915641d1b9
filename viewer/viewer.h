#pragma once
// veilpeek: the main window built from its table on the programs' shell, and the
// handlers bound to it. Every handler talks to the runtime interface only, so the same
// code runs on the null backend in tests and on the desktop.
#include "common/shell.h"
#include "platform/runtime/runtime.h"
#include "viewer/assets.h"
#include "viewer/window_table.h"

#include "core/carrier.h"

#include <string_view>

namespace veil::viewer {

using platform::Bytes;
using platform::Text;

// open() raises the creation handler (drop target, status panes, the text box's
// place, the picture it was started on), then shows.
class Viewer : public common::Shell {
  public:
    // Builds mainWindow (hidden) and binds its handlers.
    Viewer(platform::Runtime& runtime, Assets assets);
    explicit Viewer(platform::Runtime& runtime) : Viewer(runtime, Assets::load()) {}
    ~Viewer() override;

    const Assets& assets() const { return assets_; }
    ViewerState state() const { return state_; }

  private:
    void bindHandlers();
    void picturesDropped(const Text& paths) override;
    void created() override;

    void openPicture();
    void showLoaded(const Text& path, Bytes file);
    bool refusedWhileViewing();

    void view();
    void leaveText();
    void showHiddenText();
    void unsealAndShow(const Bytes& sealedTrailer);
    void placeWrongPasswordNotice();
    void showText(const Text& text, const Bytes& sound);
    void edit();

    void layout();
    void layOutPictureAndText(double width, double height);
    void showPictureAndText();
    void layOutButtonRow(double width, double height);
    void dataAlone();
    void sideBySide();

    // Shows the state's look and remembers the state.
    void enterState(ViewerState state);

    Assets assets_;
    ViewerState state_ = ViewerState::NoPicture;
    core::CarrierKind loadedKind_ = core::CarrierKind::None; // pane 2 shows its word
    // Where the layout formulas put the picture and the text, which may reach past the
    // client area; the controls show them ended at its edge.
    platform::Rect canvasFormula_;
    platform::Rect textFormula_;
};

} // namespace veil::viewer

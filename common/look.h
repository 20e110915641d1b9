#pragma once
// A window state as data: what each control shows in it. A program keeps one table of
// its states, applies a row to enter a state, and its tests read the same table.
#include "platform/runtime/runtime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veil::common {

// One control in one state; a field left empty leaves that side of it as it was.
struct ControlLook {
    std::string_view role;
    std::optional<bool> visible = {};
    std::optional<bool> enabled = {};
    std::optional<std::string_view> caption = {}; // a label's caption
    std::optional<std::string_view> text = {};    // an edit box's text
    std::optional<bool> checked = {};             // a check box
    const platform::Bytes* picture = nullptr;     // a picture button's picture
};

// A status pane's text in that state.
struct PaneLook {
    int pane;
    std::string_view text;
};

struct Look {
    std::vector<ControlLook> controls;
    std::vector<PaneLook> panes;
};

// Shows `look` on the window; the panes on the status bar `statusBar`.
void apply(platform::Window& window, std::string_view statusBar, const Look& look);

// Where the window does not show `look`, one line each ("textBox enabled"); empty when
// it shows it all.
std::vector<std::string> differences(platform::Window& window, std::string_view statusBar, const Look& look);

} // namespace veil::common

#pragma once
// The viewer's layout step by step: a resize or a switch of layout, and the places the
// formulas give after it, worked out by hand from the window's outer size. A control
// shows its place ended at the client area's right and bottom edges at the latest.
#include "platform/runtime/runtime.h"
#include "platform/runtime/tests/program_harness.h"
#include "viewer/window_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace veil::viewer::test {

// The row under the picture and the status bar, which follow the window's size only.
struct RowPlaces {
    int buttonsTop = 0;
    std::array<int, 4> buttonLefts{}; // open, edit, view, exit
    int pickerLeft = 0;
    int pickerTop = 0;
    int barWidth = 0;
    int pathPaneWidth = 0;
};

enum class LayoutAction { Resize, SideBySide, DataAlone };

struct LayoutStep {
    std::string name;
    LayoutAction action;
    platform::Size outer; // the window's outer size after the step
    platform::Rect canvas;
    platform::Rect text;
    RowPlaces row;
    bool designSize = false; // nothing is cut: every control stands as designed
};

// W / 2 - 179, - 75, + 29, + 133; the picker at W / 2 + 260, H - 118; the buttons at
// H - 121; the bar W - 6 wide, the path pane W - 180.
inline const RowPlaces row800x600{479, {221, 325, 429, 533}, 660, 482, 794, 620};
inline const RowPlaces row380x500{379, {11, 115, 219, 323}, 450, 382, 374, 200};
inline const RowPlaces row600x500{379, {121, 225, 329, 433}, 560, 382, 594, 420};
inline const RowPlaces row700x500{379, {171, 275, 379, 483}, 610, 382, 694, 520};
inline const RowPlaces row636x556{435, {139, 243, 347, 451}, 578, 438, 630, 456};

inline const std::vector<LayoutStep> layoutSteps = {
    {"larger, the text over the picture: W - 20 and W - 17 wide", LayoutAction::Resize, {800, 600},
     {0, 0, 780, 470}, {0, 0, 783, 472}, row800x600},
    {"beside the picture: 200 taken from the picture", LayoutAction::SideBySide, {800, 600},
     {0, 0, 580, 470}, {580, 0, 200, 472}, row800x600},
    {"much smaller beside the picture: W - 200, the text past the right edge", LayoutAction::Resize,
     {380, 500}, {0, 0, 180, 370}, {180, 0, 200, 372}, row380x500},
    {"wider after a picture of 200 or less: halves", LayoutAction::Resize, {600, 500}, {0, 0, 300, 370},
     {300, 0, 300, 372}, row600x500},
    {"wider still: W - 200 again", LayoutAction::Resize, {700, 500}, {0, 0, 500, 370}, {500, 0, 200, 372},
     row700x500},
    {"over the picture again: picture and text as wide as the window", LayoutAction::DataAlone, {700, 500},
     {0, 0, 700, 370}, {0, 0, 700, 372}, row700x500},
    {"the design size: the designed places", LayoutAction::Resize, {636, 556}, {0, 0, 616, 426},
     {0, 0, 619, 428}, row636x556, true},
    {"beside the picture at the design size", LayoutAction::SideBySide, {636, 556}, {0, 0, 416, 426},
     {416, 0, 200, 428}, row636x556, true},
};

// A formula's place as the control shows it: ended at the client area's edges.
inline platform::Rect endedAtEdge(platform::Rect formula, platform::Size client)
{
    formula.width = std::max(0, std::min(formula.width, client.width - formula.left));
    formula.height = std::max(0, std::min(formula.height, client.height - formula.top));
    return formula;
}

// Every control the layout places, with the formula's place at this step.
struct FormulaPlace {
    std::string_view role;
    platform::Rect formula;
};

inline std::vector<FormulaPlace> formulaPlaces(const LayoutStep& step)
{
    const RowPlaces& r = step.row;
    const auto button = [&](int i) {
        return platform::Rect{r.buttonLefts[std::size_t(i)], r.buttonsTop, buttonSize.width, buttonSize.height};
    };
    return {
        {role::pictureCanvas, step.canvas},
        {role::textBox, step.text},
        {role::openButton, button(0)},
        {role::editButton, button(1)},
        {role::viewButton, button(2)},
        {role::exitButton, button(3)},
        {role::textColorPicker, {r.pickerLeft, r.pickerTop, colorPickerSize.width, colorPickerSize.height}},
    };
}

// The pane widths shown: 100, W - 180 and 100, each ended at the bar's right edge.
inline std::array<int, 3> paneWidthsShown(const RowPlaces& row, int barWidth)
{
    std::array<int, 3> widths{statusPaneWidths[0], row.pathPaneWidth, statusPaneWidths[2]};
    int left = 0;
    for (int& width : widths) {
        width = std::max(0, std::min(width, barWidth - left));
        left += width;
    }
    return widths;
}

inline void takeStep(platform::conformance::UserWindow& w, platform::conformance::TestRuntime& runtime,
                     const LayoutStep& step)
{
    switch (step.action) {
    case LayoutAction::Resize:
        runtime.driver().resizeTo(w.window(), step.outer.width, step.outer.height);
        break;
    case LayoutAction::SideBySide:
        w.selectMenu(role::sideBySideMenuItem);
        break;
    case LayoutAction::DataAlone:
        w.selectMenu(role::dataAloneMenuItem);
        break;
    }
}

} // namespace veil::viewer::test

// The main window as built: its controls, menus, status panes and dialogs.
#include "editor_harness.h"

#include <functional>
#include <set>

namespace veil::editor::test {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::MenuNode;
using platform::Rect;

// One expected control: the fields compared one for one with the ControlSpec of the same role.
struct ControlRow {
    std::string_view role;
    ControlKind kind;
    Rect place;
    bool visible;
    bool enabled;
    std::string_view text; // a label's caption, an edit box's text
};

// The control table: kind, role, place and first state of each control.
const ControlRow controlTable[] = {
    {role::pictureCanvas, ControlKind::Canvas, {0, 1, 328, 399}, true, true, ""},
    {role::promptLabel, ControlKind::Label, {336, 8, 360, 24}, true, true, texts::PromptNormal},
    {role::textBox, ControlKind::EditBox, {336, 32, 360, 296}, true, true, ""},
    {role::saveButton, ControlKind::PictureButton, {344, 338, 80, 30}, true, true, ""},
    {role::saveAsButton, ControlKind::PictureButton, {424, 338, 80, 30}, true, true, ""},
    {role::clearButton, ControlKind::PictureButton, {512, 338, 80, 30}, true, true, ""},
    {role::exportButton, ControlKind::PictureButton, {640, 338, 56, 30}, true, true, ""},
    {role::encryptCheck, ControlKind::CheckBox, {340, 383, 12, 16}, true, true, ""},
    {role::passwordLabel, ControlKind::Label, {359, 381, 32, 16}, true, true, texts::PasswordLabelInitial},
    {role::passwordBox, ControlKind::EditBox, {395, 380, 253, 20}, true, false, ""},
    {role::unlockButton, ControlKind::PictureButton, {652, 379, 48, 24}, false, true, ""},
    {role::textColorPicker, ControlKind::ColorPicker, {655, 8, 40, 16}, true, true, ""},
    {role::noticeLabel, ControlKind::Label, {408, 198, 192, 66}, false, true, ""},
    {role::noticeTimer, ControlKind::Timer, {}, true, true, ""},
    {role::statusBar, ControlKind::StatusBar, {0, 409, 704, 20}, true, true, ""},
};

// Linear search returning the first control with the role, or nullptr. The pointer points into
// design.controls, so it lives only as long as design.
const ControlSpec* find(const platform::WindowSpec& design, std::string_view role)
{
    for (const ControlSpec& c : design.controls)
        if (c.role == role)
            return &c;
    return nullptr;
}

TEST(MainWindowTable, HoldsEveryControlOnceWithItsKindPlaceAndFirstState)
{
    const Assets assets = Assets::load();
    const platform::WindowSpec design = mainWindowSpec(assets);
    std::set<std::string> roles;
    for (const ControlSpec& c : design.controls)
        EXPECT_TRUE(roles.insert(c.role).second) << "twice: " << c.role;
    // With roles unique, equal counts, and every distinct table role found below, the design holds
    // exactly the table's controls.
    EXPECT_EQ(design.controls.size(), std::size(controlTable));

    for (const ControlRow& row : controlTable) {
        SCOPED_TRACE(str(row.role));
        const ControlSpec* c = find(design, row.role);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, row.kind);
        EXPECT_EQ(c->place, row.place);
        EXPECT_EQ(c->visible, row.visible);
        EXPECT_EQ(c->enabled, row.enabled);
        EXPECT_EQ(c->text, row.text);
        // An empty parent means every control sits directly on the window.
        EXPECT_TRUE(c->parent.empty());
    }
    // These dereference without a check; they are reached only after the loop's ASSERT_NE found
    // each of these roles.
    EXPECT_TRUE(find(design, role::textBox)->multiLine);
    EXPECT_TRUE(find(design, role::textBox)->verticalScroll);
    EXPECT_FALSE(find(design, role::passwordBox)->multiLine);
    EXPECT_TRUE(find(design, role::passwordBox)->masked);
    EXPECT_FALSE(find(design, role::encryptCheck)->checked);
    EXPECT_EQ(find(design, role::noticeTimer)->periodMs, 0);
}

TEST(MainWindowTable, PictureButtonsShowTheirOwnPictures)
{
    const Assets assets = Assets::load();
    const platform::WindowSpec design = mainWindowSpec(assets);
    const std::pair<std::string_view, const std::string*> buttons[] = {
        {role::saveButton, &assets.saveButton},     {role::saveAsButton, &assets.saveAsButton},
        {role::clearButton, &assets.clearButton},   {role::exportButton, &assets.exportButton},
        {role::unlockButton, &assets.unlockButton},
    };
    for (const auto& [button, picture] : buttons) {
        SCOPED_TRACE(str(button));
        // Without this check, an empty asset and an empty button picture would compare equal and
        // pass.
        ASSERT_FALSE(picture->empty());
        EXPECT_EQ(find(design, button)->picture, *picture);
    }
}

TEST(MainWindowTable, WindowTitlePlaceBorderAndIcon)
{
    const Assets assets = Assets::load();
    const platform::WindowSpec design = mainWindowSpec(assets);
    EXPECT_EQ(design.role, role::mainWindow);
    EXPECT_EQ(design.title, "Veilpic");
    // The last two values are the width and height, as the outerSize check of the open window
    // shows.
    EXPECT_EQ(design.place, (Rect{50, 50, 710, 479}));
    EXPECT_FALSE(design.resizable);
    EXPECT_FALSE(design.icon.empty());
    EXPECT_EQ(design.icon, assets.icon);
}

void expectMenu(const MenuNode& node, std::string_view role, std::string_view caption,
                const std::vector<std::pair<std::string_view, std::string_view>>& items)
{
    SCOPED_TRACE(str(role));
    EXPECT_EQ(node.role, role);
    EXPECT_EQ(node.caption, caption);
    // ASSERT in this void helper returns from the helper only, so the caller's later menu checks
    // still run.
    ASSERT_EQ(node.children.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(node.children[i].role, items[i].first);
        EXPECT_EQ(node.children[i].caption, items[i].second);
        // Each item must be a leaf; no submenus are expected.
        EXPECT_TRUE(node.children[i].children.empty());
    }
}

TEST(MainWindowTable, MenuBarShowsMenuAndHelpAndTheTrayMenuIsHidden)
{
    const platform::WindowSpec design = mainWindowSpec(Assets::load());
    ASSERT_EQ(design.menuBar.size(), 2u);
    // The byte captions are the same bytes as the MenuMain, MenuAddPicture and MenuImportText
    // constants. The help and tray menus come from the shared common builders, so this also fixes
    // what those produce.
    expectMenu(design.menuBar[0], role::mainMenu, "\xB2\xCB\xB5\xA5",             // 菜单
               {{role::addPictureMenuItem, "\xBC\xD3\xC8\xEB\xCD\xBC\xC6\xAC"},   // 加入图片
                {role::importTextMenuItem, "\xB5\xBC\xC8\xEB\xCE\xC4\xD7\xD6"}}); // 导入文字
    expectMenu(design.menuBar[1], role::helpMenu, "\xB0\xEF\xD6\xFA",             // 帮助
               {{role::aboutMenuItem, "\xB9\xD8\xD3\xDA"}});                      // 关于
    ASSERT_EQ(design.popupMenus.size(), 1u);
    expectMenu(design.popupMenus[0], role::trayMenu, "\xCD\xD0\xC5\xCC\xB2\xCB\xB5\xA5", // 托盘菜单
               {{role::showWindowMenuItem, "\xCF\xD4\xCA\xBE\xB4\xB0\xBF\xDA"},          // 显示窗口
                {role::exitMenuItem, "\xCD\xCB\xB3\xF6"}});                              // 退出
}

using EditorWindow = EditorTest;

TEST_F(EditorWindow, OpensShownWithTheTableSizeAndThreeEmptyStatusPanes)
{
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->title(), "Veilpic");
    EXPECT_EQ(w->outerSize(), (platform::Size{710, 479}));
    EXPECT_EQ(w->icon(), editor->assets().icon);
    auto& bar = w->statusBar(role::statusBar);
    ASSERT_EQ(bar.paneCount(), 3);
    // The three pane widths are 100, 520 and 80, 700 in all.
    EXPECT_EQ(bar.paneWidth(0), 100);
    EXPECT_EQ(bar.paneWidth(1), 520);
    EXPECT_EQ(bar.paneWidth(2), 80);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bar.paneText(i), "");
    EXPECT_EQ(w->timer(role::noticeTimer).period(), 0);
    // A freshly opened editor has shown no message box and played no sound.
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
}

// Each dialog, opened by its command and cancelled: its title and filter, and a
// cancelled (or empty) choice ends the command with nothing done.
struct DialogRow {
    const char* name;
    // Lets gtest print a parameter by its row name rather than as raw bytes.
    friend void PrintTo(const DialogRow& row, std::ostream* os) { *os << row.name; }
    // Null when the command needs no setup; otherwise it puts the editor into a state before the
    // command is issued.
    std::function<void(EditorTest&)> prepare;
    std::string_view command; // a button or a menu item
    // Chooses between selectMenu and click for command.
    bool menu;
    DialogKind kind;
    std::string_view title;
    std::string_view filter;
};

// The helpers are public so the rows' lambdas can reach them. The static_cast from EditorTest& in
// those lambdas holds because each test object here is a Dialogs.
class Dialogs : public EditorTest, public ::testing::WithParamInterface<std::tuple<DialogRow, bool>> {
  public:
    void loadPicture() { load(plain("kept")); }
    void typeSomething() { typeText("kept"); }
};

const DialogRow dialogRows[] = {
    {"openPicture", nullptr, role::addPictureMenuItem, true, DialogKind::OpenFile,
     "\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE", "*.jpg|*.jpg"}, // 选择文件
    {"openText", nullptr, role::importTextMenuItem, true, DialogKind::OpenFile,
     "\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE", "*.txt|*.txt"}, // 选择文件
    {"saveCopy", [](EditorTest& t) { static_cast<Dialogs&>(t).loadPicture(); }, role::saveAsButton, false,
     DialogKind::SaveFile, "\xB1\xA3\xB4\xE6\xCA\xFD\xBE\xDD", "*.jpg|*.jpg"}, // 保存数据
    {"exportText", [](EditorTest& t) { static_cast<Dialogs&>(t).typeSomething(); }, role::exportButton, false,
     DialogKind::SaveFile, "\xB5\xBC\xB3\xF6\xCA\xFD\xBE\xDD", "*.txt|*.txt"}, // 导出数据
};

TEST_P(Dialogs, HaveTheirTitleAndFilterAndACancelDoesNothing)
{
    // emptyName comes from the Bool half of the Combine, so each row runs once with a cancel and
    // once with an empty name.
    const auto& [row, emptyName] = GetParam();
    if (row.prepare)
        row.prepare(*this);
    const std::string textBefore = text();
    const std::string panesBefore = pane(0) + "|" + pane(1) + "|" + pane(2);
    const std::string pictureBefore = w->canvas(role::pictureCanvas).picture();
    forget();

    // A cancelled dialog, or one returning an empty name (the runtime reports both as
    // no choice).
    runtime.nextFile(emptyName ? std::optional<std::string>("") : std::nullopt);
    if (row.menu)
        w->selectMenu(row.command);
    else
        w->click(row.command);

    // Exactly one dialog, the command's own, must have been shown.
    ASSERT_EQ(runtime.dialogs().size(), 1u);
    EXPECT_EQ(runtime.dialogs()[0].kind, row.kind);
    EXPECT_EQ(runtime.dialogs()[0].title, row.title);
    EXPECT_EQ(runtime.dialogs()[0].filterOrPrompt, row.filter);
    EXPECT_TRUE(runtime.messages().empty());
    EXPECT_TRUE(runtime.soundsPlayed().empty());
    EXPECT_FALSE(noticeShown());
    EXPECT_EQ(text(), textBefore);
    EXPECT_EQ(pane(0) + "|" + pane(1) + "|" + pane(2), panesBefore);
    EXPECT_EQ(w->canvas(role::pictureCanvas).picture(), pictureBefore);
    EXPECT_TRUE(runtime.scriptConsumed());
}

INSTANTIATE_TEST_SUITE_P(EditorWindow, Dialogs,
                         ::testing::Combine(::testing::ValuesIn(dialogRows), ::testing::Bool()),
                         [](const auto& info) {
                             // Eight cases in all, four rows times two. A case is named, for
                             // example, "saveCopy_Cancelled" or "openText_EmptyName".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_EmptyName" : "_Cancelled");
                         });

} // namespace
} // namespace veil::editor::test

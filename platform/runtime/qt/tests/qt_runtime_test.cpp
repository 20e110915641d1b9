// What only the Qt backend has to get right: the designed client area, text on the
// screen in Unicode, file filters, key codes, the real message loop and timers.
#include "platform/runtime/qt/qt_runtime.h"
#include "platform/runtime/qt/tests/qt_driver.h"
#include "platform/runtime/tests/editor_like.h"
#include "testing/fixtures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veil::platform {
namespace {

using conformance::controlSpec;
using conformance::editorLike;
using conformance::menuNode;
using conformance::windowSpec;

const Text encrypt = "\xBC\xD3\xC3\xDC\xA3\xBA"; // 加密：
const Text grinning = "\x94\x39\xFC\x36";        // U+1F600, four bytes in GB18030

// Uses the driver's runtime, so windows open on the offscreen platform with a clock the test
// controls.
TEST(QtWindowChrome, EveryControlOfTheTableLiesInsideTheClientArea)
{
    conformance::QtDriver driver;
    const WindowSpec design = editorLike();
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(design));
    driver.runtime().open(w);
    QWidget* client = w.clientArea();
    // The client area has exactly the designed size; the menu bar is added outside it.
    EXPECT_EQ(client->size(), QSize(704, 429));
    // Below the menu bar, not under it.
    auto* top = static_cast<QMainWindow*>(w.topLevel());
    EXPECT_GE(client->geometry().top(), top->menuBar()->geometry().bottom());
    // The main window is only the client area plus the menu bar, so nothing else takes height in
    // it.
    EXPECT_EQ(top->height(), 429 + top->menuBar()->height());
    for (const ControlSpec& row : design.controls) {
        SCOPED_TRACE(row.role);
        const QRect shown = w.controlWidget(row.role)->geometry();
        // Each control sits at its designed place in client coordinates, unmoved by layouts.
        EXPECT_EQ(shown, QRect(row.place.left, row.place.top, row.place.width, row.place.height));
        EXPECT_TRUE(client->rect().contains(shown));
    }
    // outerSize reports 6 more in width and 50 more in height than the 704 x 429 client area, and
    // placeOnScreen puts that outer size at 50,50.
    EXPECT_EQ(w.outerSize(), (Size{710, 479}));
    EXPECT_EQ(w.placeOnScreen(), (Rect{50, 50, 710, 479}));
}

TEST(QtWindowChrome, TheStatusBarKeepsToTheBottomOfASizedWindow)
{
    conformance::QtDriver driver;
    WindowSpec design = editorLike();
    design.resizable = true;
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(design));
    driver.runtime().open(w);
    // resizeTo takes outer sizes; the driver turns them into a widget resize by subtracting the
    // current outer size.
    driver.resizeTo(w, 800, 600);
    ASSERT_EQ(w.outerSize(), (Size{800, 600}));
    const QRect bar = w.controlWidget("statusBar")->geometry();
    // QRect::bottom is top + height - 1, so the bar's last row plus one must equal the client
    // height.
    EXPECT_EQ(bar.bottom() + 1, w.clientArea()->height());
    EXPECT_EQ(bar.height(), 20);
    // The program's place is what it set, whatever the widget shows.
    EXPECT_EQ(w.control("statusBar").place(), (Rect{0, 409, 704, 20}));
}

TEST(QtText, StoredCodePageTextsAreShownAsUnicode)
{
    conformance::QtDriver driver;
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(editorLike()));
    driver.runtime().open(w);
    EXPECT_EQ(w.topLevel()->windowTitle(), QStringLiteral(u"加密："));
    EXPECT_EQ(static_cast<QLabel*>(w.controlWidget("passwordLabel"))->text(), QStringLiteral(u"加密："));
    EXPECT_EQ(w.action("addMenuItem")->text(), QStringLiteral(u"add"));
    auto* bar = static_cast<QMainWindow*>(w.topLevel())->menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    EXPECT_EQ(bar->actions().first()->text(), QStringLiteral(u"菜单"));

    // Characters outside GBK and the single-byte euro survive the trip to the screen.
    EditBox& box = w.editBox("textBox");
    box.setText("a" + grinning + "\x80\r\nb");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(w.controlWidget("textBox"))->toPlainText(),
              QString::fromUtf8("a\U0001F600\u20AC\nb"));
    // The driver turns CRLF into LF for the widget, and text() turns it back into stored bytes, so
    // what comes back must equal exactly what was typed.
    driver.type(w, "textBox", grinning + "\r\n" + encrypt);
    EXPECT_EQ(box.text(), grinning + "\r\n" + encrypt);
}

TEST(QtText, AnEmojiIsDrawnInColourNotAsABox)
{
    conformance::QtDriver driver;
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(editorLike()));
    driver.runtime().open(w);
    w.editBox("textBox").setText(grinning);
    // grab renders the widget into a pixmap, which works without a display.
    const QImage shown = w.controlWidget("textBox")->grab().toImage();
    // The face is yellow: a pixel far from grey is found only where a color font drew it.
    bool colored = false;
    for (int y = 0; y < shown.height() && !colored; ++y)
        for (int x = 0; x < shown.width() && !colored; ++x) {
            const QColor c = shown.pixelColor(x, y);
            // A pixel counts as coloured only when red > 180, green > 120 and blue < 90; grey or
            // black text never meets all three.
            colored = c.red() > 180 && c.green() > 120 && c.blue() < 90;
        }
    EXPECT_TRUE(colored);
}

TEST(QtText, TypedLineBreaksComeBackAsCrLf)
{
    conformance::QtDriver driver;
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(editorLike()));
    driver.runtime().open(w);
    auto* edit = static_cast<QPlainTextEdit*>(w.controlWidget("textBox"));
    edit->setPlainText(QStringLiteral(u"one\ntwo\n加密"));
    // Text put straight into the widget is read back with each LF as CRLF and in the stored code
    // page.
    EXPECT_EQ(w.editBox("textBox").text(), "one\r\ntwo\r\n\xBC\xD3\xC3\xDC");
    // A single-line box keeps no line breaks, and says so.
    w.editBox("passwordBox").setText("pass\r\nword");
    EXPECT_EQ(static_cast<QLineEdit*>(w.controlWidget("passwordBox"))->echoMode(), QLineEdit::Password);
    // The box is a password field, and text() returns exactly what was set, CRLF included.
    EXPECT_EQ(w.editBox("passwordBox").text(), "pass\r\nword");
}

struct FilterCase {
    Text filter;
    QStringList expected;
};

TEST(QtDialogs, FiltersBecomeQtFilters)
{
    // Each description|pattern pair becomes one Qt filter "description (patterns)", with ';'
    // between patterns turned into spaces. Text with no '|', or empty text, gives no filter at
    // all.
    const std::vector<FilterCase> cases = {
        {"*.jpg|*.jpg", {"*.jpg (*.jpg)"}},
        {"*.jpg|*.jpg|*.bmp|*.bmp|*.ico|*.ico", {"*.jpg (*.jpg)", "*.bmp (*.bmp)", "*.ico (*.ico)"}},
        {"Pictures|*.jpg;*.bmp", {"Pictures (*.jpg *.bmp)"}},
        {"\xCD\xBC\xC6\xAC|*.jpg", {QStringLiteral(u"图片 (*.jpg)")}},
        {"no pattern", {}},
        {"", {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(qtFileFilters(c.filter), c.expected);
    }
}

TEST(QtKeys, Win32KeyCodesMapBothWays)
{
    // Each pair is checked in both directions; the two checks after the loop map only from Qt.
    const std::vector<std::pair<int, int>> cases = {
        {Qt::Key_Return, 13}, {Qt::Key_Escape, 27}, {Qt::Key_A, 'A'},   {Qt::Key_Z, 'Z'},
        {Qt::Key_0, '0'},     {Qt::Key_F1, 112},    {Qt::Key_Left, 37}, {Qt::Key_Delete, 46},
    };
    for (const auto& [qtKey, code] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(win32KeyCode(qtKey), code);
        EXPECT_EQ(qtKeyFor(code), qtKey);
    }
    EXPECT_EQ(win32KeyCode(Qt::Key_Enter), KeyEnter); // the keypad's Enter as well
    // A Qt key with no code maps to 0.
    EXPECT_EQ(win32KeyCode(Qt::Key_MediaPlay), 0);
}

// The real clock and message loop, as the programs run: a timer whose handler
// destroys the main window ends run().
TEST(QtLoop, RunEndsWhenATimerHandlerDestroysTheMainWindow)
{
    // A plain QtRuntime rather than the driver, so its timers run on the real clock.
    QtRuntime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "closeTimer"));
    Window& w = rt.createWindow(design);
    int ticks = 0;
    // Starts true, so the check below also fails if the handler never runs.
    bool destroyedInHandler = true;
    w.timer("closeTimer").onTick([&] {
        ++ticks;
        w.destroy();
        destroyedInHandler = static_cast<BaseWindow&>(w).destroyed();
    });
    int willDestroy = 0;
    w.onWillDestroy([&] { ++willDestroy; });
    rt.open(w);
    w.timer("closeTimer").setPeriod(10);
    // A safety net: the test fails rather than hanging if run() never returns.
    QTimer::singleShot(10000, [&] {
        if (!static_cast<BaseWindow&>(w).destroyed())
            w.destroy();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(rt.run(w), 0);
    // Finishing well under the safety net's 10 s shows that the timer handler, not the net, ended
    // run().
    EXPECT_LT(clock.elapsed(), 10000);
    // One tick shows the timer stops with the window; destroyedInHandler being false shows that
    // destruction waits until the handler has returned.
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(destroyedInHandler);
    EXPECT_EQ(willDestroy, 1);
    EXPECT_FALSE(w.visible());
}

TEST(QtLoop, AHandlerThatThrowsShowsARealMessageBoxAndTheLoopGoesOn)
{
    QtRuntime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::Timer, "failTimer"));
    Window& w = rt.createWindow(design);
    int ticks = 0;
    w.timer("failTimer").onTick([&] {
        // The first tick throws and the second destroys the window, so reaching run()'s return
        // proves the loop outlived the exception.
        if (++ticks == 1)
            throw std::runtime_error("handler failed");
        w.destroy();
    });
    rt.open(w);
    w.timer("failTimer").setPeriod(5);
    QString boxText;
    QString boxButton;
    // The box is modal: look at it from inside its own loop, then press its button.
    QTimer poll;
    // This fires inside the message box's own modal loop, the only place the box can be seen while
    // it is showing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->buttons().isEmpty())
            return;
        boxText = box->text();
        boxButton = box->buttons().constFirst()->text();
        box->buttons().constFirst()->click();
    });
    poll.start(10);
    EXPECT_EQ(rt.run(w), 0);
    // The box shows a fixed message, not the exception's text.
    EXPECT_EQ(boxText, QStringLiteral("操作未能完成：程序内部出错。"));
    EXPECT_EQ(boxButton, QStringLiteral("确定"));
    EXPECT_GE(ticks, 2);
}

TEST(QtLoop, ShowingTheFirstWindowTellsTheStarterThatTheProgramTakesInput)
{
    // As a program started by startProgram finds it: a pipe's write end, by number.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ::setenv("VEIL_READY_FD", std::to_string(ready[1]).c_str(), 1);
    QtRuntime rt;
    Window& w = rt.createWindow(editorLike());
    char byte = 0;
    ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(ready[0], &byte, 1), -1) << "told before the window was shown";
    rt.open(w);
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    // After writing its byte, the runtime removes the variable.
    EXPECT_EQ(std::getenv("VEIL_READY_FD"), nullptr);
    ::close(ready[0]);
}

TEST(QtLoop, AModalWindowRunsItsOwnLoopUntilItIsDestroyed)
{
    QtRuntime rt;
    Window& owner = rt.createWindow(editorLike());
    rt.open(owner);
    WindowSpec about = windowSpec("aboutWindow", "", {50, 50, 375, 254});
    about.background = veil::testing::tinyJpeg(375, 254);
    about.controls.push_back(controlSpec(ControlKind::Timer, "closeTimer"));
    bool wasModal = false;
    // showModal returns only once the about window has been destroyed; the callback wires up the
    // timer first, and onCreated then starts it.
    rt.showModal(owner, about, [&](Window& w) {
        w.onCreated([&w] { w.timer("closeTimer").setPeriod(10); });
        w.timer("closeTimer").onTick([&w, &wasModal] {
            wasModal = static_cast<QtWindow&>(w).topLevel()->isModal();
            w.destroy();
        });
    });
    EXPECT_TRUE(wasModal);
    // Once the modal window is destroyed, the runtime no longer knows it by name.
    EXPECT_THROW(conformance::windowNamed(rt, "aboutWindow"), std::logic_error); // freed
    EXPECT_FALSE(static_cast<BaseWindow&>(owner).destroyed());
}

TEST(QtCanvas, APictureIsShownFittedAndCentred)
{
    conformance::QtDriver driver;
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(editorLike()));
    driver.runtime().open(w);
    // 656 x 200, twice the canvas's width: shown 328 x 100, in the middle.
    w.canvas("pictureCanvas").setPicture(veil::testing::tinyJpeg(656, 200));
    const QImage shown = w.controlWidget("pictureCanvas")->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(328, 399));
    EXPECT_EQ(QColor(shown.pixel(164, 20)), QColor(Qt::white)); // above the picture
    EXPECT_NE(QColor(shown.pixel(164, 199)), QColor(Qt::white));
    // pictureSize still reports the picture's own size, not the size it is shown at.
    EXPECT_EQ(w.canvas("pictureCanvas").pictureSize(), (Size{656, 200}));
}

TEST(QtIcons, EverySizeOfTheIconReachesTheWindowSystem)
{
    conformance::QtDriver driver;
    WindowSpec design = editorLike();
    design.icon = veil::testing::multiSizeIco({16, 32, 48});
    auto& w = static_cast<QtWindow&>(driver.runtime().createWindow(design));
    driver.runtime().open(w);
    // All three sizes in the icon file must reach the top-level window's icon, not just one of
    // them.
    const QList<QSize> sizes = w.controlWidget("pictureCanvas")->window()->windowIcon().availableSizes();
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
}

} // namespace
} // namespace veil::platform

namespace veil::platform {
namespace {

// The words a modal dialog shows the user: its labels' and buttons' texts.
QStringList wordsOn(QWidget* dialog)
{
    // The title comes first; hidden labels and buttons are skipped, tooltips count, and empty
    // strings are removed at the end.
    QStringList words{dialog->windowTitle()};
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            words << label->text();
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible())
            words << button->text() << button->toolTip();
    words.removeAll(QString());
    return words;
}

// Opens `show` with no script, reads the words of the modal dialog it shows from
// inside its loop, then closes it.
QStringList wordsOfRealDialog(const std::function<void()>& show)
{
    QStringList words;
    QTimer poll;
    // Polls every 20 ms from inside the dialog's own loop; reject closes the dialog, which lets
    // show return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        words = wordsOn(dialog);
        dialog->reject();
    });
    poll.start(20);
    show();
    return words;
}

TEST(QtDialogs, QtsOwnDialogsSpeakChinese)
{
    QtRuntime rt;
    WindowSpec design = editorLike();
    design.controls.push_back(controlSpec(ControlKind::ColorPicker, "textColorPicker", {655, 8, 40, 16}));
    Window& w = rt.createWindow(design);
    rt.open(w);
    // Each entry opens a real dialog with no scripted answer, so Qt's own widgets and texts are
    // what appear.
    const std::vector<std::pair<std::string, std::function<void()>>> dialogs = {
        {"open-file", [&] { rt.openFileDialog(w, "\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE", "*.jpg|*.jpg"); }},
        {"save-file", [&] { rt.saveFileDialog(w, "\xB5\xBC\xB3\xF6", "*.txt|*.txt"); }},
        {"message box", [&] { rt.messageBox(w, "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3", Buttons::YesNo); }},
        {"password", [&] { rt.passwordDialog(w, "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"); }},
        {"color",
         [&] {
             // A click on the picker's swatch opens the colour dialog.
             static_cast<QAbstractButton*>(static_cast<QtWindow&>(w).controlWidget("textColorPicker"))
                 ->click();
         }},
    };
    // A word in lower case; an abbreviation such as HTML is the same in Chinese.
    const QRegularExpression english(QStringLiteral("[A-Za-z]*[a-z]{2,}"));
    for (const auto& [name, show] : dialogs) {
        SCOPED_TRACE(name);
        const QStringList words = wordsOfRealDialog(show);
        // An empty list means the poll never found a dialog, so there would be nothing to check.
        ASSERT_FALSE(words.isEmpty()) << "no dialog was shown";
        for (const QString& word : words)
            EXPECT_FALSE(english.match(word).hasMatch()) << word.toStdString();
    }
}

} // namespace
} // namespace veil::platform

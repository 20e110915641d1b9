// How the editor's windows look on the desktop backend: what only real glyphs and
// real painting can show (the null backend draws nothing).
#include "editor_harness.h"
#include "platform/runtime/qt/qt_runtime.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <cstdlib>

namespace veil::editor::test {
namespace {

using platform::QtWindow;

QWidget* widgetOf(platform::Window& window, std::string_view role)
{
    return static_cast<QtWindow&>(window).controlWidget(role);
}

using Look = EditorTest;

TEST_F(Look, TheAboutWindowShowsItsFourLinesWholeInsideItsLabel)
{
    int linesShown = 0;
    int heightNeeded = 0;
    std::vector<int> widths;
    runtime.nextModal([&](UserWindow& about) {
        auto* label = qobject_cast<QLabel*>(widgetOf(about.window(), role::aboutLabel));
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics = label->fontMetrics();
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        linesShown = int(lines.size());
        for (const QString& line : lines)
            widths.push_back(metrics.horizontalAdvance(line));
        heightNeeded = label->heightForWidth(label->width());
        if (heightNeeded < 0)
            heightNeeded = label->sizeHint().height();
        // The window system shows the title given, not the program's name.
        EXPECT_EQ(static_cast<QtWindow&>(about.window()).topLevel()->windowTitle().trimmed(), QString());
    });
    w->selectMenu(role::aboutMenuItem);
    EXPECT_EQ(linesShown, 4);
    for (const int width : widths)
        EXPECT_LE(width, 240) << "a line wraps";
    EXPECT_LE(heightNeeded, 72) << "the last line is cut off";
}

// The dark pixels of a grabbed widget: where its text stands.
QRect inkOf(const QImage& image, QRect inside)
{
    QRect ink;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(Look, ANoticeIsAFramedBoxWithItsTextInTheMiddle)
{
    load(bare());
    saveInPlace();
    ASSERT_TRUE(noticeShown());
    QWidget* notice = widgetOf(editor->window(), role::noticeLabel);
    const QImage shot = notice->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(192, 66));
    // A border of its own, unlike the inside (a corner no text reaches).
    const QRgb inside = shot.pixel(6, 58);
    EXPECT_NE(shot.pixel(0, 58), inside);
    EXPECT_NE(shot.pixel(6, 65), inside);
    EXPECT_NE(inside, qRgb(0xF0, 0xF0, 0xF0)) << "the same grey as the window: a hole, not a notice";
    // The text in the middle, within a few pixels.
    const QRect ink = inkOf(shot, QRect(2, 2, 188, 62));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(std::abs(ink.center().x() - 96), 4) << ink.left() << ".." << ink.right();
    EXPECT_LE(std::abs(ink.center().y() - 33), 4) << ink.top() << ".." << ink.bottom();
}

// Whether any pixel of the image lies within a few steps of `colour`.
bool showsColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) <
                40)
                return true;
        }
    return false;
}

TEST_F(Look, ALockedTextBoxShowsItsTextInItsColourOnTheReadOnlyGrey)
{
    w->pickColor(role::textColorPicker, {200, 30, 40});
    load(sealed("hidden", "pw"));
    ASSERT_FALSE(w->control(role::textBox).enabled());
    // Imported into the locked box.
    w->dropText(role::textBox, "IMPORTED WORDS WRITTEN BOLDLY");
    QWidget* box = widgetOf(editor->window(), role::textBox);
    const QImage shot = box->grab().toImage();
    EXPECT_TRUE(showsColour(shot, QColor(200, 30, 40))) << "the text is not in the colour picked";
    // Below the one line of text, inside the frame: the window's grey, as a read-only box has.
    EXPECT_EQ(shot.pixelColor(8, shot.height() - 8),
              box->palette().color(QPalette::Active, QPalette::Window));
}

} // namespace
} // namespace veil::editor::test

namespace veil::editor::test {
namespace {

// The window system picks the size it draws at from every image of the icon, the PNG
// one of 256 (for HiDPI docks and switchers) among them.
TEST_F(EditorTest, TheWindowCarriesEverySizeOfTheIconTwoFiftySixToo)
{
    const QList<QSize> sizes = widgetOf(w->window(), role::pictureCanvas)->window()->windowIcon().availableSizes();
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}));
}

} // namespace
} // namespace veil::editor::test

// How the viewer's window looks on the desktop backend: what only real glyphs can show.
#include "layout_steps.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "viewer_harness.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace veil::viewer::test {
namespace {

using Look = ViewerTest;

TEST_F(Look, TheWrongPasswordNoticeShowsItsCaptionWholeInItsBox)
{
    load(sealed("secret", "pw"));
    viewWith("wrong");
    auto* label = qobject_cast<QLabel*>(
        static_cast<platform::QtWindow&>(viewer->window()).controlWidget(role::noticeLabel));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->font().pixelSize(), 19);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height());
}

// The widgets themselves, at every step of the layout: inside the client area, each
// where its control's place says, the text box's scroll bar whole and the status
// bar's panes inside the bar.
TEST_F(Look, EveryWidgetOfTheLayoutStaysInsideTheClientArea)
{
    load(plain("over and beside the picture"));
    view();
    auto& window = static_cast<platform::QtWindow&>(viewer->window());
    const QWidget* client = window.clientArea();
    for (const LayoutStep& step : layoutSteps) {
        SCOPED_TRACE(step.name);
        takeStep(*w, runtime, step);
        ASSERT_EQ(client->size(), QSize(w->clientSize().width, w->clientSize().height));
        for (const FormulaPlace& c : formulaPlaces(step)) {
            SCOPED_TRACE(c.role);
            const platform::Rect p = place(c.role);
            const QRect shown = window.controlWidget(c.role)->geometry();
            EXPECT_EQ(shown, QRect(p.left, p.top, p.width, p.height));
            EXPECT_TRUE(shown.isEmpty() || client->rect().contains(shown));
        }
        const QScrollBar* scroll =
            static_cast<QPlainTextEdit*>(window.controlWidget(role::textBox))->verticalScrollBar();
        ASSERT_TRUE(scroll->isVisible());
        EXPECT_TRUE(client->rect().contains(QRect(scroll->mapTo(client, QPoint(0, 0)), scroll->size())))
            << "the scroll bar is cut off";
        const QWidget* bar = window.controlWidget(role::statusBar);
        EXPECT_TRUE(client->rect().contains(bar->geometry()));
        EXPECT_EQ(bar->geometry().bottom() + 1, client->height());
        int panes = 0;
        for (int i = 0; i < 3; ++i)
            panes += w->statusBar(role::statusBar).paneWidth(i);
        EXPECT_LE(panes, bar->width()) << "a pane ends past the bar";
    }
}

} // namespace
} // namespace veil::viewer::test

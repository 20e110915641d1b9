// How the viewer's window looks on the desktop backend: what only real glyphs can show.
#include "platform/runtime/qt/qt_runtime.h"
#include "viewer_harness.h"

#include <QLabel>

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

} // namespace
} // namespace veil::viewer::test

// The frame the tables were drawn for, and where a window placed over another stands.
#include "platform/runtime/core/chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veil::platform {
namespace {

// One row of the table: a window's outer size, whether it has a menu bar, and the client area
// expected to remain inside the frame.
struct SizeCase {
    std::string name;
    Size outer;
    bool menu;
    Size client;
};

TEST(DesignedFrame, TheDesignedOuterSizeLeavesTheWin32ClientArea)
{
    // In these rows the frame takes 6 pixels of width every time, and 50 of height with a menu bar
    // or 30 without, so 710 x 479 leaves 704 x 429. An outer size smaller than the chrome clamps
    // to 0 x 0.
    const std::vector<SizeCase> cases = {
        {"editor, with a menu bar: its status bar ends at 429", {710, 479}, true, {704, 429}},
        {"viewer, with a menu bar", {636, 556}, true, {630, 506}},
        {"about window, no menu bar", {375, 254}, false, {369, 224}},
        {"smaller than the chrome", {4, 10}, true, {0, 0}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clientSizeFor(c.outer, c.menu), c.client);
        // The way back is checked only where a client area remains, since 0 x 0 cannot lead back
        // to 4 x 10.
        if (c.client.width > 0) {
            EXPECT_EQ(outerSizeFor(c.client, c.menu), c.outer);
        }
    }
}

struct CentredCase {
    std::string name;
    Rect owner;
    Size size;
    Rect area;
    Rect placed;
};

TEST(CentredOver, AWindowStandsOverItsOwnersMiddleInsideTheWorkArea)
{
    const Rect screen{0, 0, 1280, 1024};
    // The expected places follow the owner's middle less half the size, with integer division: 50
    // + (636 - 375) / 2 = 180 and 50 + (556 - 254) / 2 = 201. For the small owner the halves are
    // negative and truncate towards zero: 100 + (200 - 375) / 2 = 13. The place is then pushed
    // inside the area, so 1100 + 130 = 1230 becomes 1280 - 375 = 905.
    const std::vector<CentredCase> cases = {
        {"the about window over the viewer at its first place", {50, 50, 636, 556}, {375, 254}, screen,
         {180, 201, 375, 254}},
        {"over an owner smaller than itself: it reaches out on both sides", {100, 100, 200, 100}, {375, 254},
         screen, {13, 23, 375, 254}},
        {"the owner near the bottom right corner: pushed back inside", {1100, 900, 636, 556}, {375, 254},
         screen, {905, 770, 375, 254}},
        {"the owner partly off the top left: pushed back inside", {-500, -300, 636, 556}, {375, 254}, screen,
         {0, 0, 375, 254}},
        {"a task bar along the top: below it", {50, -200, 636, 556}, {375, 254}, {0, 30, 1280, 994},
         {180, 30, 375, 254}},
        {"larger than the work area: its top left corner", {0, 0, 636, 556}, {375, 254}, {10, 20, 300, 200},
         {10, 20, 375, 254}},
    };
    for (const CentredCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredOver(c.owner, c.size, c.area), c.placed);
    }
}

} // namespace
} // namespace veil::platform

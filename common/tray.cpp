/*
 * Ties a window to the system tray. On each move, a minimised window is hidden behind a tray icon,
 * but only when the runtime reports a tray. A left double click or the show item brings it back
 * centred, and a right click pops up the tray menu. Before the window is destroyed, its tray icon
 * is set empty.
 */
#include "common/tray.h"

namespace veil::common {

namespace {

void showWindow(platform::Window& window)
{
    window.setVisible(true);
    window.setPositionState(platform::PositionState::Centred);
}

} // namespace

void bindTray(platform::Runtime& runtime, platform::Window& window, const platform::Bytes& icon,
              std::string_view tip, std::string_view trayMenu, std::string_view showWindowItem)
{
    // runtime and window are captured by reference, so both must outlive these handlers. The icon
    // bytes are copied, but tip and trayMenu stay views whose characters must remain alive.
    window.onMoved([&runtime, &window, icon, tip] {
        // With no tray, the handler returns early and the window stays minimised rather than being
        // hidden with no way back.
        if (window.positionState() != platform::PositionState::Minimised || !runtime.trayAvailable())
            return;
        window.setVisible(false);
        runtime.setTrayIcon(window, icon, platform::Text(tip));
    });
    window.onTrayEvent([&window, trayMenu](platform::TrayEvent event) {
        switch (event) {
        case platform::TrayEvent::LeftDoubleClick:
            showWindow(window);
            break;
        case platform::TrayEvent::RightUp:
            window.popupMenu(trayMenu);
            break;
        // A single left click is deliberately ignored.
        case platform::TrayEvent::LeftClick:
            break;
        }
    });
    window.menuItem(showWindowItem).onSelected([&window] { showWindow(window); });
    window.onWillDestroy([&runtime, &window] { runtime.setTrayIcon(window, {}, {}); });
}

} // namespace veil::common

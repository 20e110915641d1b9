#pragma once
// Both programs hide in the system tray when minimised (where the desktop has one: else
// the window stays minimised, or nobody could bring it back), come back centred on a
// left double click or the tray menu's show item, pop the tray menu up on a right
// click, and take the icon away as the window goes.
#include "platform/runtime/runtime.h"

#include <string_view>

namespace veil::common {

// Binds the window's moved, tray and will-destroy events and the show item.
void bindTray(platform::Runtime& runtime, platform::Window& window, const platform::Bytes& icon,
              std::string_view tip, std::string_view trayMenu, std::string_view showWindowItem);

} // namespace veil::common

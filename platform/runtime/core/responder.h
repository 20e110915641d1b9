#pragma once
// What answers in place of the system's modal dialogs and its shell when a runtime is
// given one: the seam through which a scripted user stands in for a real one (the null
// backend always has one; the desktop backends only under test). A throw goes out
// through the service to its caller.
#include "platform/runtime/runtime.h"

#include <optional>
#include <string_view>

namespace veil::platform {

class Responder {
  public:
    virtual ~Responder() = default;
    virtual std::optional<Text> fileDialog(bool save, const Text& title, const Text& filter) = 0;
    virtual Answer messageBox(const Text& text, const Text& title, Buttons buttons) = 0;
    virtual std::optional<Text> passwordDialog(const Text& prompt, const Text& title) = 0;
    // The color dialog a color picker opens; nothing when cancelled.
    virtual std::optional<Color> colorDialog(Color current) = 0;
    // What the user does in a modal window, called from inside the window's own loop;
    // the runtime closes it afterwards unless the actions did.
    virtual void modalWindow(Window& window) = 0;
    // A popup menu is up, where the system tracks it in a loop of its own: called from
    // inside that loop, and the menu closes when this returns.
    virtual void popupMenuShown(Window& window, std::string_view menuRole) = 0;
    // The system's handler of web addresses, and its sound output.
    virtual void openUrl(const Text& address) = 0;
    virtual void clipPlayed(const Bytes& wav) = 0;
};

} // namespace veil::platform

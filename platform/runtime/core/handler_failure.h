#pragma once
// What a backend does when a handler throws: the program goes on, and the user is told
// in one message box what failed. Every backend catches at a handler's edge through this.
#include "platform/runtime/runtime.h"

#include <exception>
#include <stdexcept>

namespace veil::platform {

// A test's script lacks the answer a modal service needs. It is a mistake in the test,
// so it goes on to the test instead of being shown as the program's failure.
struct ScriptMissing : std::logic_error {
    using std::logic_error::logic_error;
};

// The message of a failed handler, naming what failed (stored-code-page bytes).
Text handlerFailureText(const std::exception_ptr& failure);

// Shows the failure over `owner` through the backend's own message box, titled like
// the program's main window. When that box cannot be shown either (nothing is scripted
// for it in a test), the handler's own exception goes on to the caller.
void reportHandlerFailure(Runtime& runtime, Window& owner, const Text& title,
                          const std::exception_ptr& failure);

} // namespace veil::platform

#pragma once
// How both programs tell the user what happened: a notice that a timer hides again,
// and a refusal whose sound starts just before its message box opens.
#include "platform/runtime/runtime.h"

#include <string_view>

namespace veil::common {

// Shows `text` on the label for `periodMs`: setting the period restarts the count, so
// a second notice gets its full period.
void showNotice(platform::Window& window, std::string_view label, std::string_view timer,
                std::string_view text, int periodMs);
// The timer's tick hides the label and stops the timer: a notice shows once.
void bindNoticeTimer(platform::Window& window, std::string_view label, std::string_view timer);

// The clip starts, then the message box (OK only) opens while it plays.
void refuse(platform::Runtime& runtime, platform::Window& window, const platform::Bytes& sound,
            std::string_view text, std::string_view title);

} // namespace veil::common

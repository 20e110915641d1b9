/*
 * Notices show on a label and vanish on the first tick of their timer; refusals play an optional
 * clip, then open an OK-only box owned by the window.
 */
#include "common/feedback.h"

namespace veil::common {

void showNotice(platform::Window& window, std::string_view label, std::string_view timer,
                std::string_view text, int periodMs)
{
    window.timer(timer).setPeriod(periodMs);
    platform::Label& notice = window.label(label);
    notice.setVisible(true);
    notice.setCaption(platform::Text(text));
}

void bindNoticeTimer(platform::Window& window, std::string_view label, std::string_view timer)
{
    window.timer(timer).onTick([&window, label, timer] {
        window.label(label).setVisible(false);
        // Period zero stops the timer, so the label stays hidden until showNotice sets a period
        // again.
        window.timer(timer).setPeriod(0);
    });
}

void refuse(platform::Runtime& runtime, platform::Window& window, const platform::Bytes& sound,
            std::string_view text, std::string_view title)
{
    // An empty clip plays nothing; the box still opens.
    if (!sound.empty())
        runtime.playSound(sound);
    runtime.messageBox(window, platform::Text(text), platform::Text(title), platform::Buttons::Ok);
}

} // namespace veil::common

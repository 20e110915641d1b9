#include "platform/runtime/core/controls.h"

#include "platform/runtime/core/manual_clock.h"
#include "platform/runtime/picture.h"

#include <atomic>
#include <stdexcept>

namespace veil::platform {

void ColorPickerState::userClicked()
{
    context().dispatch([this] {
        const auto chooseColor = context().chooseColor;
        if (!chooseColor)
            return;
        if (const auto chosen = chooseColor(color_)) {
            setColor(*chosen);
            if (const auto changed = changed_)
                changed(*chosen);
        }
    });
}

CanvasState::CanvasState(const ControlSpec& design, ControlContext context)
    : ControlState(design, std::move(context))
{
    keep(design.picture);
}

void CanvasState::setPicture(Bytes bytes)
{
    drawn_.clear();
    keep(std::move(bytes));
    showPicture();
}

// Only bytes that decode as a picture; others leave the canvas empty.
void CanvasState::keep(Bytes bytes)
{
    const auto size = picture::probe(bytes);
    bytes_ = size ? std::move(bytes) : Bytes();
    size_ = size.value_or(Size{});
}

namespace {
std::atomic<std::uint64_t> timerSerial{0};
} // namespace

TimerState::TimerState(const ControlSpec& design, ControlContext context)
    : ControlState(design, std::move(context)), clock_(this->context().clock), serial_(timerSerial++)
{
    if (clock_ != nullptr)
        clock_->add(*this);
    // The backend starts the system's timer once it can (showPeriod is not called
    // from here): this sets only the count.
    period_ = std::max(design.periodMs, 0);
    if (clock_ != nullptr)
        due_ = clock_->now() + period_;
}

TimerState::~TimerState()
{
    if (clock_ != nullptr)
        clock_->remove(*this);
}

void TimerState::setPeriod(int periodMs)
{
    period_ = std::max(periodMs, 0);
    if (clock_ != nullptr)
        due_ = clock_->now() + period_; // setting a period restarts the count
    else
        showPeriod();
}

void TimerState::stop()
{
    period_ = 0;
    if (clock_ == nullptr)
        showPeriod();
}

void TimerState::tick()
{
    if (period_ <= 0)
        return;
    run(tick_);
}

void MenuItemState::userSelected()
{
    if (!selected_)
        return;
    const auto handler = selected_;
    dispatch_(handler);
}

void ManualClock::add(TimerState& timer)
{
    timers_.push_back(&timer);
}

void ManualClock::remove(TimerState& timer)
{
    std::erase(timers_, &timer);
}

void ManualClock::advance(int ms)
{
    if (ms < 0)
        throw std::logic_error("the clock cannot run backwards");
    const std::int64_t until = now_ + ms;
    for (;;) {
        // Looked for anew after every tick: a handler may set periods, or make and
        // free windows with timers of their own.
        TimerState* next = nullptr;
        for (TimerState* timer : timers_) {
            if (timer->period_ <= 0 || timer->due_ > until)
                continue;
            if (next == nullptr || timer->due_ < next->due_ ||
                (timer->due_ == next->due_ && timer->serial_ < next->serial_))
                next = timer;
        }
        if (next == nullptr)
            break;
        // A tick runs late, never earlier than time already passed (a nested run of the
        // clock inside a message box may have gone further).
        now_ = std::max(now_, next->due_);
        // The next tick is due before this one runs: its handler may set a new period,
        // which restarts the count from now.
        next->due_ += next->period_;
        next->tick();
    }
    now_ = std::max(now_, until);
}

} // namespace veil::platform

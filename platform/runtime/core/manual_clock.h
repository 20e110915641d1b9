#pragma once
// Time that passes only when told: the clock the tests advance, and the timers that
// tick from it. The desktop backends run their timers on the system's clock unless
// given one of these.
#include <cstdint>
#include <vector>

namespace veil::platform {

class TimerState;

class ManualClock {
  public:
    std::int64_t now() const { return now_; }
    // Lets `ms` pass: the timers due meanwhile tick in the order they are due, the
    // older timer first where two are due at once.
    void advance(int ms);

  private:
    friend class TimerState;
    void add(TimerState& timer);
    void remove(TimerState& timer);

    std::int64_t now_ = 0;
    std::vector<TimerState*> timers_;
};

} // namespace veil::platform

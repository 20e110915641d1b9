#pragma once
// Handlers nest (a modal loop runs inside one), and destroying a window acts only once
// the outermost handler has returned, so a handler may still use its window after
// asking for its end. Every backend runs its handlers through this.
#include <algorithm>
#include <functional>
#include <vector>

namespace veil::platform {

template <class W> class HandlerNesting {
  public:
    // Runs `handler`. When it was the outermost one, the windows asked to go meanwhile
    // are destroyed through `destroyNow`, in the order asked. After a throw none is
    // destroyed half-way, and their requests are dropped.
    template <class DestroyNow> void run(const std::function<void()>& handler, DestroyNow&& destroyNow)
    {
        ++depth_;
        try {
            if (handler)
                handler();
        } catch (...) {
            if (--depth_ == 0) {
                queued_.clear();
                asked_.clear();
            }
            throw;
        }
        if (--depth_ > 0)
            return;
        while (!queued_.empty()) {
            W* window = queued_.front();
            queued_.erase(queued_.begin());
            // Its will-destroy handler runs in here; a destroy() it asks for again is
            // ignored, since the window stays asked for until this returns.
            destroyNow(*window);
            std::erase(asked_, window);
        }
    }

    // Notes the request; true when no handler runs, so the caller acts at once.
    bool ask(W& window)
    {
        if (std::find(asked_.begin(), asked_.end(), &window) != asked_.end())
            return false;
        asked_.push_back(&window);
        queued_.push_back(&window);
        return depth_ == 0;
    }

  private:
    int depth_ = 0;
    std::vector<W*> queued_; // still to be destroyed
    std::vector<W*> asked_;  // queued, or being destroyed right now
};

} // namespace veil::platform

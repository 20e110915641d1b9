#pragma once
// Handlers nest (a modal loop runs inside the handler that opened it), and destroying
// a window acts only once the handler running in that window's own loop has returned,
// so a handler may still use its window after asking for its end. A main window's
// loop is the outermost one; a modal window's loop runs inside the handler that opened
// it, so a close request made in there acts when the handler in there returns, while
// the opener still waits. Every backend runs its handlers through this.
#include <algorithm>
#include <functional>
#include <vector>

namespace veil::platform {

template <class W> class HandlerNesting {
  public:
    // How many handlers are running now: the depth a modal loop opened now runs at.
    int depth() const { return depth_; }

    // Runs `handler`. When it returns to the depth of a window's loop, the windows of
    // that loop asked to go meanwhile are destroyed through `destroyNow`, in the order
    // asked. After a throw none of them is destroyed half-way, and their requests are
    // dropped.
    template <class DestroyNow> void run(const std::function<void()>& handler, DestroyNow&& destroyNow)
    {
        ++depth_;
        try {
            if (handler)
                handler();
        } catch (...) {
            --depth_;
            std::erase_if(queued_, [&](const Request& r) {
                if (r.loopDepth < depth_)
                    return false;
                std::erase(asked_, r.window);
                return true;
            });
            throw;
        }
        --depth_;
        for (;;) {
            auto due = std::find_if(queued_.begin(), queued_.end(),
                                    [&](const Request& r) { return r.loopDepth >= depth_; });
            if (due == queued_.end())
                return;
            W* window = due->window;
            queued_.erase(due);
            // Its will-destroy handler runs in here; a destroy() it asks for again is
            // ignored, since the window stays asked for until this returns.
            destroyNow(*window);
            std::erase(asked_, window);
        }
    }

    // Notes the request for a window whose loop runs at `loopDepth` (0 for a main
    // window); true when no handler runs in that loop, so the caller acts at once.
    bool ask(W& window, int loopDepth)
    {
        if (std::find(asked_.begin(), asked_.end(), &window) != asked_.end())
            return false;
        asked_.push_back(&window);
        queued_.push_back({&window, loopDepth});
        return depth_ <= loopDepth;
    }

    // The window is freed: no request for it may stay behind.
    void forget(W& window)
    {
        std::erase_if(queued_, [&](const Request& r) { return r.window == &window; });
        std::erase(asked_, &window);
    }

  private:
    struct Request {
        W* window;
        int loopDepth;
    };
    int depth_ = 0;
    std::vector<Request> queued_; // still to be destroyed
    std::vector<W*> asked_;       // queued, or being destroyed right now
};

} // namespace veil::platform

#pragma once
// The texts a program draws on a canvas, kept until a picture is set over them.
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <vector>

namespace veil::platform {

struct DrawnText {
    int x = 0;
    int y = 0;
    Text text;
    friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

class DrawnTexts {
  public:
    // The same text drawn again at the same place paints over itself: it stays one
    // text, however often the window is activated.
    void add(int x, int y, const Text& text)
    {
        DrawnText drawn{x, y, text};
        if (std::find(all_.begin(), all_.end(), drawn) == all_.end())
            all_.push_back(std::move(drawn));
    }
    void clear() { all_.clear(); }
    const std::vector<DrawnText>& all() const { return all_; }

  private:
    std::vector<DrawnText> all_;
};

} // namespace veil::platform

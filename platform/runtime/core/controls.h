#pragma once
// What every backend's controls keep, whatever shows them: the row of the window's
// table as the program changed it since, the handlers, and the state of each kind that
// is the program's to set. A backend derives from these, shows each change through the
// `show...` hooks, and reports the user's actions through the `user...` calls, which run
// the handler the way the message loop does.
#include "platform/runtime/core/drawn_texts.h"
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace veil::platform {

class ManualClock;

// Runs a handler the way the window's message loop does (BaseRuntime::dispatch).
using Dispatch = std::function<void(const std::function<void()>&)>;

// What a control is given by its window.
struct ControlContext {
    Dispatch dispatch;
    ManualClock* clock = nullptr; // timers tick from it; nullptr: from the system's clock
    // The color dialog over the window: the color chosen, nothing when cancelled.
    std::function<std::optional<Color>(Color current)> chooseColor;
};

template <class Interface> class ControlState : public Interface {
  public:
    ControlState(const ControlSpec& design, ControlContext context)
        : context_(std::move(context)), role_(design.role), kind_(design.kind), place_(design.place),
          visible_(design.visible), enabled_(design.enabled)
    {
    }
    const std::string& role() const final { return role_; }
    ControlKind kind() const final { return kind_; }
    Rect place() const final { return place_; }
    void setPlace(const Rect& place) final
    {
        place_ = place;
        showPlace();
    }
    bool visible() const final { return visible_; }
    void setVisible(bool visible) final
    {
        visible_ = visible;
        showVisible();
    }
    bool enabled() const final { return enabled_; }
    void setEnabled(bool enabled) final
    {
        enabled_ = enabled;
        showEnabled();
    }

  protected:
    // Shows the row as it stands now; a backend's constructor calls them once its
    // native control exists.
    virtual void showPlace() {}
    virtual void showVisible() {}
    virtual void showEnabled() {}

    // Runs `handler` (a copy: it may replace itself) as the message loop does.
    template <class Handler, class... Args> void run(const Handler& handler, Args... args)
    {
        if (!handler)
            return;
        const Handler copy = handler;
        context_.dispatch([&] { copy(args...); });
    }
    const ControlContext& context() const { return context_; }

  private:
    ControlContext context_;
    std::string role_;
    ControlKind kind_;
    Rect place_;
    bool visible_;
    bool enabled_;
};

class EditBoxState : public ControlState<EditBox> {
  public:
    using ControlState::ControlState;
    Color textColor() const final { return color_; }
    void setTextColor(Color color) final
    {
        color_ = color;
        showTextColor();
    }
    void onKeyPressed(std::function<void(int)> handler) final { keyPressed_ = std::move(handler); }
    void userPressedKey(int keyCode) { run(keyPressed_, keyCode); }

  protected:
    virtual void showTextColor() {}

  private:
    Color color_;
    std::function<void(int)> keyPressed_;
};

// The box is ticked where the backend keeps it; the user's click toggles it first.
class CheckBoxState : public ControlState<CheckBox> {
  public:
    using ControlState::ControlState;
    void onClicked(std::function<void()> handler) final { clicked_ = std::move(handler); }
    void userClicked() { run(clicked_); }

  private:
    std::function<void()> clicked_;
};

class LabelState : public ControlState<Label> {
  public:
    LabelState(const ControlSpec& design, ControlContext context)
        : ControlState(design, std::move(context)), caption_(design.text)
    {
    }
    Text caption() const final { return caption_; }
    void setCaption(const Text& caption) final
    {
        caption_ = caption;
        showCaption();
    }
    void onPressed(std::function<void()> handler) final { pressed_ = std::move(handler); }
    void userPressed() { run(pressed_); }

  protected:
    virtual void showCaption() {}

  private:
    Text caption_;
    std::function<void()> pressed_;
};

class PictureButtonState : public ControlState<PictureButton> {
  public:
    PictureButtonState(const ControlSpec& design, ControlContext context)
        : ControlState(design, std::move(context)), picture_(design.picture)
    {
    }
    Bytes picture() const final { return picture_; }
    void setPicture(const Bytes& picture) final
    {
        picture_ = picture;
        showPicture();
    }
    void onClicked(std::function<void()> handler) final { clicked_ = std::move(handler); }
    void userClicked() { run(clicked_); }

  protected:
    virtual void showPicture() {}

  private:
    Bytes picture_;
    std::function<void()> clicked_;
};

class ColorPickerState : public ControlState<ColorPicker> {
  public:
    using ControlState::ControlState;
    Color color() const final { return color_; }
    void setColor(Color color) final
    {
        color_ = color;
        showColor();
    }
    void onChanged(std::function<void(Color)> handler) final { changed_ = std::move(handler); }
    // The user's click: the color dialog opens over the window, and the color picked
    // there is taken.
    void userClicked();

  protected:
    virtual void showColor() {}

  private:
    Color color_;
    std::function<void(Color)> changed_;
};

class StatusBarState : public ControlState<StatusBar> {
  public:
    using ControlState::ControlState;
    void addPane(int width) final
    {
        panes_.push_back({std::max(width, 0), {}});
        showPanes();
    }
    int paneCount() const final { return int(panes_.size()); }
    void setPaneText(int index, const Text& text) final
    {
        if (!inRange(index))
            return;
        panes_[std::size_t(index)].text = text;
        showPaneText(index);
    }
    Text paneText(int index) const final { return inRange(index) ? panes_[std::size_t(index)].text : Text(); }
    void setPaneWidth(int index, int width) final
    {
        if (!inRange(index))
            return;
        panes_[std::size_t(index)].width = std::max(width, 0);
        showPanes();
    }
    int paneWidth(int index) const final { return inRange(index) ? panes_[std::size_t(index)].width : 0; }

    struct Pane {
        int width;
        Text text;
    };
    const std::vector<Pane>& panes() const { return panes_; }

  protected:
    virtual void showPanes() {} // panes added or widened
    virtual void showPaneText(int /*index*/) {}

  private:
    bool inRange(int index) const { return index >= 0 && std::size_t(index) < panes_.size(); }
    std::vector<Pane> panes_;
};

class CanvasState : public ControlState<Canvas> {
  public:
    CanvasState(const ControlSpec& design, ControlContext context);
    // Painting repaints the whole canvas: whatever was drawn on it is gone.
    void setPicture(Bytes bytes) final;
    Bytes picture() const final { return bytes_; }
    Size pictureSize() const final { return size_; }
    void drawText(int x, int y, const Text& text) final
    {
        drawn_.add(x, y, text);
        showPicture();
    }
    // Since the picture was last set.
    const std::vector<DrawnText>& drawnTexts() const { return drawn_.all(); }

  protected:
    const Bytes& bytes() const { return bytes_; }
    // Painting found that the header promised a picture the data does not hold.
    void forgetPicture()
    {
        bytes_.clear();
        size_ = {};
    }
    virtual void showPicture() {}

  private:
    void keep(Bytes bytes);
    Bytes bytes_;
    Size size_; // the picture's own size, as shown
    DrawnTexts drawn_;
};

// A timer ticks from the manual clock its context names, or else from the system's
// clock through the backend's `showPeriod`.
class TimerState : public ControlState<Timer> {
  public:
    TimerState(const ControlSpec& design, ControlContext context);
    ~TimerState() override;
    TimerState(const TimerState&) = delete;
    TimerState& operator=(const TimerState&) = delete;
    int period() const final { return period_; }
    void setPeriod(int periodMs) final;
    void onTick(std::function<void()> handler) final { tick_ = std::move(handler); }
    // Its window is gone: no tick comes any more.
    void stop();
    // A tick from the clock. A stopped timer never ticks, also when the system had its
    // tick on the way already.
    void tick();
    // Unique in the process: the order of two ticks due at once, a native timer's id.
    std::uint64_t serial() const { return serial_; }

  protected:
    // Starts the system's timer at period(), restarting its count, or stops it at 0.
    virtual void showPeriod() {}

  private:
    friend class ManualClock;
    ManualClock* clock_;
    std::uint64_t serial_;
    int period_ = 0;
    std::int64_t due_ = 0; // on the manual clock
    std::function<void()> tick_;
};

class MenuItemState : public MenuItem {
  public:
    MenuItemState(const MenuNode& node, bool inPopup, Dispatch dispatch)
        : role_(node.role), checked_(node.checked), inPopup_(inPopup), dispatch_(std::move(dispatch))
    {
    }
    const std::string& role() const final { return role_; }
    bool checked() const final { return checked_; }
    // A check mark is the program's to set; the user's choice never toggles it.
    void setChecked(bool checked) final
    {
        checked_ = checked;
        showChecked();
    }
    void onSelected(std::function<void()> handler) final { selected_ = std::move(handler); }
    bool inPopup() const { return inPopup_; }
    void userSelected();

  protected:
    virtual void showChecked() {}

  private:
    std::string role_;
    bool checked_;
    bool inPopup_;
    Dispatch dispatch_;
    std::function<void()> selected_;
};

} // namespace veil::platform

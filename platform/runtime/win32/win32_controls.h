#pragma once
// The controls of the Win32 backend: each keeps its table row (place, visibility,
// enabled state) as the program set it, and shows it with a child window: STATIC,
// EDIT, BUTTON and the status bar of the common controls, and a canvas window of ours.
#include "platform/runtime/runtime.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veil::platform::win32 {

// Runs a control's handler through the runtime's dispatch.
using Dispatch = std::function<void(const std::function<void()>&)>;

// What a control needs from its window and runtime.
struct ControlHost {
    Dispatch dispatch;
    HWND topLevel = nullptr;                                // receives the timers' messages
    const std::int64_t* manualClock = nullptr;              // timers tick from the test's clock
    const bool* waitCursor = nullptr;                       // the runtime's wait cursor is on
    std::function<std::optional<Color>(Color)> chooseColor; // the colour dialog
    // The messages a canvas gets about the controls inside it go to the window.
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> routeChildMessage;
};

class ControlBase {
  public:
    virtual ~ControlBase() = default;
    virtual HWND hwnd() const = 0; // nullptr: no window (a timer)
    // What its parent is told about it (WM_COMMAND's notification code).
    virtual void command(WORD /*code*/) {}
    // WM_CTLCOLOR*: the brush to paint with after setting up `dc`; nullptr: the system's.
    virtual HBRUSH colors(HDC /*dc*/) { return nullptr; }
    virtual bool drawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
    // The window's client area changed size: controls that keep to an edge follow it.
    virtual void clientResized() {}
    // Its parent window changed: a control lying inside another one moves into it.
    virtual void reparented() {}
};

template <class Interface> class Win32Control : public Interface, public ControlBase {
  public:
    explicit Win32Control(const ControlSpec& design)
        : role_(design.role), kind_(design.kind), place_(design.place), visible_(design.visible),
          enabled_(design.enabled)
    {
    }
    const std::string& role() const override { return role_; }
    ControlKind kind() const override { return kind_; }
    Rect place() const override { return place_; }
    void setPlace(const Rect& place) override
    {
        place_ = place;
        applyPlace();
    }
    bool visible() const override { return visible_; }
    void setVisible(bool visible) override
    {
        visible_ = visible;
        if (HWND h = hwnd())
            ShowWindow(h, visible ? SW_SHOWNA : SW_HIDE);
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override
    {
        enabled_ = enabled;
        if (HWND h = hwnd())
            EnableWindow(h, enabled ? TRUE : FALSE);
    }
    // Shows the table's first state on the window, once it exists.
    void applyAll()
    {
        applyPlace();
        if (HWND h = hwnd()) {
            EnableWindow(h, enabled_ ? TRUE : FALSE);
            ShowWindow(h, visible_ ? SW_SHOWNA : SW_HIDE);
        }
    }

  protected:
    virtual void applyPlace()
    {
        // Painted anew where it lands rather than copied from where it was: in a window
        // that has just grown, what was there is gone.
        if (HWND h = hwnd())
            SetWindowPos(h, nullptr, place_.left, place_.top, std::max(place_.width, 0),
                         std::max(place_.height, 0), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }

  private:
    std::string role_;
    ControlKind kind_;
    Rect place_;
    bool visible_;
    bool enabled_;
};

// Registers the window classes of ours (the canvas); once per process.
void registerControlClasses();

std::unique_ptr<Control> makeControl(const ControlSpec& design, HWND parent, const ControlHost& host);
ControlBase& base(Control& control);

// Timers. On the real clock each has an id for SetTimer on the window's top level.
UINT_PTR timerId(Control& timer);
void timerFired(Control& timer);
struct ManualTick {
    std::int64_t due;
    std::uint64_t serial;
};
std::optional<ManualTick> manualDue(Control& timer); // nullopt: stopped
void manualFire(Control& timer);                     // moves `due` on, then ticks
void stopTimer(Control& timer);

// Canvas, for drivers: the texts drawn since the picture was last set.
struct DrawnText {
    int x;
    int y;
    Text text;
};
std::vector<DrawnText> canvasTexts(Control& canvas);
// Status bar, for checks: what the system's control holds.
std::wstring statusPaneShown(Control& bar, int index);

} // namespace veil::platform::win32

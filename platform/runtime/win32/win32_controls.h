#pragma once
// The controls of the Win32 backend: the core's control states shown with child
// windows: STATIC, EDIT, BUTTON and the status bar of the common controls, and a
// canvas window of ours.
#include "platform/runtime/core/controls.h"
#include "platform/runtime/runtime.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace veil::platform::win32 {

// What a control needs from its window besides the core's context.
struct WindowHost {
    HWND topLevel = nullptr;          // receives the timers' messages
    std::function<bool()> waitCursor; // the runtime's wait cursor is on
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
};

// A control state shown on a child window: place, visibility and enabled state.
template <class State> class Win32Control : public State, public ControlBase {
  public:
    Win32Control(const ControlSpec& design, ControlContext context) : State(design, std::move(context)) {}

  protected:
    // Shows the table's row on the window, once it exists.
    void showRow()
    {
        showPlace();
        showEnabled();
        showVisible();
    }
    void showPlace() override
    {
        // Painted anew where it lands rather than copied from where it was: in a window
        // that has just grown, what was there is gone.
        const Rect p = this->place();
        if (HWND h = hwnd())
            SetWindowPos(h, nullptr, p.left, p.top, std::max(p.width, 0), std::max(p.height, 0),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
    void showVisible() override
    {
        if (HWND h = hwnd())
            ShowWindow(h, this->visible() ? SW_SHOWNA : SW_HIDE);
    }
    void showEnabled() override
    {
        if (HWND h = hwnd())
            EnableWindow(h, this->enabled() ? TRUE : FALSE);
    }
};

// Registers the window classes of ours (the canvas); once per process.
void registerControlClasses();

std::unique_ptr<Control> makeControl(const ControlSpec& design, HWND parent, ControlContext context,
                                     const WindowHost& host);
ControlBase& base(Control& control);
const ControlBase& base(const Control& control);

// The timer of a real-clock tick: its id for SetTimer on the window's top level.
UINT_PTR timerId(const Control& timer);

// Status bar, for checks: what the system's control holds.
std::wstring statusPaneShown(Control& bar, int index);

} // namespace veil::platform::win32

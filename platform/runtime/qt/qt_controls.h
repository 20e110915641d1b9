#pragma once
// The controls of the Qt backend: each keeps its table row (place, visibility, enabled
// state) as the program set it, and shows it with a widget.
#include "platform/runtime/qt/qt_runtime.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QLineEdit;
class QPlainTextEdit;

namespace veil::platform::qt {

QString toQt(const Text& stored);
Text fromQt(const QString& text);
QColor toQColor(Color color);
Color fromQColor(const QColor& color);

// Runs a control's handler through the runtime's dispatch.
using Dispatch = std::function<void(const std::function<void()>&)>;

class ControlBase {
  public:
    virtual ~ControlBase() = default;
    virtual QWidget* widget() const = 0; // nullptr: no widget (a timer)
    // The client area's height changed: controls that keep to an edge follow it.
    virtual void clientResized(int /*height*/) {}
};

template <class Interface> class QtControl : public Interface, public ControlBase {
  public:
    explicit QtControl(const ControlSpec& design)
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
        if (QWidget* w = widget())
            w->setVisible(visible);
    }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override
    {
        enabled_ = enabled;
        if (QWidget* w = widget())
            w->setEnabled(enabled);
    }
    // Shows the initial state on the widget, once it exists.
    void applyAll()
    {
        applyPlace();
        if (QWidget* w = widget()) {
            w->setVisible(visible_);
            w->setEnabled(enabled_);
        }
    }

  protected:
    virtual void applyPlace()
    {
        if (QWidget* w = widget())
            w->setGeometry(place_.left, place_.top, std::max(place_.width, 0), std::max(place_.height, 0));
    }

  private:
    std::string role_;
    ControlKind kind_;
    Rect place_;
    bool visible_;
    bool enabled_;
};

std::unique_ptr<Control> makeControl(const ControlSpec& design, QWidget* parent, Dispatch dispatch,
                                     const std::int64_t* manualClock);
ControlBase& base(Control& control);

// Timers of the manual clock, for QtRuntime::advance.
struct ManualTick {
    std::int64_t due;
    std::uint64_t serial;
};
std::optional<ManualTick> manualDue(Control& timer); // nullopt: stopped
void manualFire(Control& timer);                     // moves `due` on, then ticks
void stopTimer(Control& timer);

// Canvas, for drivers: the texts drawn since the picture was last set.
std::vector<QtWindow::DrawnText> canvasTexts(Control& canvas);
// Colour picker, for drivers: as if the user picked `color` in the dialog.
void pickColor(Control& picker, Color color);
// A window's drops are taken by its client area and handed to the bound control under
// the pointer, enabled or not. The router lives as long as the client area.
QObject* makeDropRouter(QWidget* clientArea, Dispatch dispatch);
// Binds (or with an empty handler unbinds) a drop target on a control.
void bindDrop(QObject* router, Control& control, std::function<void(const Drop&)> handler);

} // namespace veil::platform::qt

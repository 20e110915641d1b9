#pragma once
// The controls of the Qt backend: the core's control states shown with widgets.
#include "platform/runtime/core/base_window.h"
#include "platform/runtime/core/controls.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QColor;

namespace veil::platform::qt {

QString toQt(const Text& stored);
Text fromQt(const QString& text);
QColor toQColor(Color color);
Color fromQColor(const QColor& color);

class ControlBase {
  public:
    virtual ~ControlBase() = default;
    virtual QWidget* widget() const = 0; // nullptr: no widget (a timer)
    // The client area's height changed: controls that keep to an edge follow it.
    virtual void clientResized(int /*height*/) {}
};

// A control state shown on a widget: place, visibility and enabled state.
template <class State> class QtControl : public State, public ControlBase {
  public:
    QtControl(const ControlSpec& design, ControlContext context) : State(design, std::move(context)) {}

  protected:
    // Shows the table's row on the widget, once it exists.
    void showRow()
    {
        showPlace();
        showVisible();
        showEnabled();
    }
    void showPlace() override
    {
        const Rect p = this->place();
        if (QWidget* w = widget())
            w->setGeometry(p.left, p.top, std::max(p.width, 0), std::max(p.height, 0));
    }
    void showVisible() override
    {
        if (QWidget* w = widget())
            w->setVisible(this->visible());
    }
    void showEnabled() override
    {
        if (QWidget* w = widget())
            w->setEnabled(this->enabled());
    }
};

std::unique_ptr<Control> makeControl(const ControlSpec& design, QWidget* parent, ControlContext context);
ControlBase& base(Control& control);
const ControlBase& base(const Control& control);

// A window's drops are taken by its client area and handed to the bound control under
// the pointer, enabled or not. The router lives as long as the client area.
QObject* makeDropRouter(QWidget* clientArea, BaseWindow& window);
// A drop target was bound to the control, or taken from it.
void dropTargetChanged(QObject* router, Control& control);

} // namespace veil::platform::qt

#include "platform/runtime/qt/tests/qt_driver.h"

#include "platform/text/text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWindow>

namespace veil::platform::conformance {

namespace {

QtWindow& qtw(Window& window)
{
    return dynamic_cast<QtWindow&>(window);
}
const QtWindow& qtw(const Window& window)
{
    return dynamic_cast<const QtWindow&>(window);
}

QString toQt(const Text& stored)
{
    return QString::fromStdString(text::toUtf8(stored));
}

void sendMouse(QWidget* widget, QEvent::Type type)
{
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

QtDriver::QtDriver()
    : rt_(QtRuntime::Options{true}),
      user_({[this](Window& w) { close(w); }, [](const Window& w) { return core(w).destroyed(); },
             rt_.manualClock()})
{
    rt_.setResponder(&user_);
}

QtDriver::~QtDriver()
{
    rt_.setResponder(nullptr);
}

void QtDriver::settle()
{
    QCoreApplication::processEvents();
    rt_.rethrowPending();
}

void QtDriver::click(Window& window, std::string_view role)
{
    QtWindow& w = qtw(window);
    const ControlKind kind = w.control(role).kind();
    if (kind != ControlKind::CheckBox && kind != ControlKind::PictureButton)
        throw std::logic_error("cannot click control " + std::string(role));
    // Hidden controls take no clicks; disabled ones are left to Qt, which drops them.
    if (!w.reachable(role, false))
        return;
    QWidget* widget = w.controlWidget(role);
    sendMouse(widget, QEvent::MouseButtonPress);
    sendMouse(widget, QEvent::MouseButtonRelease);
    settle();
}

void QtDriver::press(Window& window, std::string_view labelRole)
{
    QtWindow& w = qtw(window);
    w.label(labelRole);
    if (!w.reachable(labelRole, true))
        return;
    sendMouse(w.controlWidget(labelRole), QEvent::MouseButtonPress);
    sendMouse(w.controlWidget(labelRole), QEvent::MouseButtonRelease);
    settle();
}

void QtDriver::type(Window& window, std::string_view editRole, const Text& text)
{
    QtWindow& w = qtw(window);
    w.editBox(editRole);
    // A box that cannot have the focus cannot be typed in.
    if (!w.reachable(editRole, true))
        return;
    QWidget* widget = w.controlWidget(editRole);
    QString typed = toQt(text);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->selectAll();
        line->insert(typed);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        multi->selectAll();
        multi->insertPlainText(typed);
    }
    settle();
}

void QtDriver::pressKey(Window& window, std::string_view editRole, int keyCode)
{
    QtWindow& w = qtw(window);
    w.editBox(editRole);
    if (!w.reachable(editRole, true))
        return;
    QWidget* widget = w.controlWidget(editRole);
    const auto key = Qt::Key(qtKeyFor(keyCode));
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
    settle();
}

void QtDriver::pickColor(Window& window, std::string_view pickerRole, Color color)
{
    QtWindow& w = qtw(window);
    w.colorPicker(pickerRole);
    if (!w.reachable(pickerRole, true))
        return;
    // The click opens the color dialog, where the user picks `color`.
    user_.nextColor(color);
    QWidget* swatch = w.controlWidget(pickerRole);
    sendMouse(swatch, QEvent::MouseButtonPress);
    sendMouse(swatch, QEvent::MouseButtonRelease);
    settle();
}

void QtDriver::selectMenu(Window& window, std::string_view itemRole)
{
    QtWindow& w = qtw(window);
    QAction* action = w.action(itemRole);
    // A popup menu shows at the mouse, also over a window hidden in the tray.
    if (!static_cast<MenuItemState&>(w.menuItem(itemRole)).inPopup() && !w.shown())
        return;
    action->trigger();
    settle();
}

void QtDriver::drop(Window& window, std::string_view role, const Drop& dropped,
                    const std::vector<Text>& paths)
{
    QtWindow& w = qtw(window);
    QWidget* widget = w.controlWidget(role);
    if (widget == nullptr)
        throw std::logic_error("nothing can be dropped on " + std::string(role));
    if (!w.reachable(role, false))
        return;
    // A window under a modal one takes no drops, as the window system has it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != w.topLevel())
        return;
    QMimeData data;
    if (dropped.files) {
        QList<QUrl> urls;
        for (const Text& path : paths)
            urls << QUrl::fromLocalFile(toQt(path));
        data.setUrls(urls);
    } else {
        data.setText(toQt(dropped.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    // Into the top-level window at the control's middle, as the window system delivers
    // a drag: Qt itself finds the widget that takes it.
    QWidget* top = w.topLevel();
    QWindow* handle = top->windowHandle();
    if (handle == nullptr)
        throw std::logic_error("window " + w.role() + " has no native window");
    const QPointF at = widget->mapTo(top, QRectF(widget->rect()).center().toPoint());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        settle();
        return;
    }
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &event);
    settle();
}

void QtDriver::dropFiles(Window& window, std::string_view controlRole, const std::vector<Text>& paths)
{
    if (paths.empty())
        throw std::logic_error("a drop of files needs at least one path");
    drop(window, controlRole, Drop{true, {}}, paths);
}

void QtDriver::dropText(Window& window, std::string_view controlRole, const Text& text)
{
    drop(window, controlRole, Drop{false, text}, {});
}

void QtDriver::minimise(Window& window)
{
    QtWindow& w = qtw(window);
    if (!w.shown() || !w.design().minimizeButton)
        return;
    w.topLevel()->showMinimized();
    settle();
}

void QtDriver::maximise(Window& window)
{
    QtWindow& w = qtw(window);
    if (!w.shown() || !w.design().maximizeButton || w.positionState() == PositionState::Maximised)
        return;
    w.topLevel()->showMaximized();
    settle();
}

void QtDriver::restore(Window& window)
{
    QtWindow& w = qtw(window);
    if (!w.visible() || w.positionState() == PositionState::Normal)
        return;
    QWidget* top = w.topLevel();
    // From the task bar a minimized window comes back as it was, maximized or not.
    if (w.positionState() == PositionState::Minimised)
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    else
        top->showNormal();
    settle();
}

void QtDriver::resizeTo(Window& window, int outerWidth, int outerHeight)
{
    if (outerWidth < 0 || outerHeight < 0)
        throw std::logic_error("a window cannot be resized to a negative size");
    QtWindow& w = qtw(window);
    if (!w.shown() || !w.design().resizable || w.positionState() != PositionState::Normal)
        return;
    const Size now = w.outerSize();
    QWidget* top = w.topLevel();
    top->resize(top->width() + outerWidth - now.width, top->height() + outerHeight - now.height);
    settle();
}

void QtDriver::activate(Window& window)
{
    QtWindow& w = qtw(window);
    if (!w.shown())
        return;
    QEvent event(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w.topLevel(), &event);
    settle();
}

void QtDriver::trayEvent(Window& window, TrayEvent event)
{
    rt_.trayEvent(window, event);
    settle();
}

void QtDriver::close(Window& window)
{
    QtWindow& w = qtw(window);
    if (!w.shown())
        return;
    w.topLevel()->close();
    settle();
}

Rect QtDriver::placeOnScreen(const Window& window)
{
    return qtw(window).placeOnScreen();
}

Size QtDriver::screen()
{
    const Rect area = rt_.screenArea();
    return {area.width, area.height};
}

bool QtDriver::waitCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

} // namespace veil::platform::conformance

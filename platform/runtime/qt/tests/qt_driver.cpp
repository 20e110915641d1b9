#include "platform/runtime/qt/tests/qt_driver.h"

#include "platform/text/text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

constexpr std::uint32_t normalState = 1;
constexpr std::uint32_t iconicState = 3;

// The WM_STATE a window manager gave the window: normalState, iconicState, or 0 with
// none. A round trip to the server: the events it sent before are queued by then.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

std::uint32_t wmStateOf(xcb_connection_t* c, xcb_window_t window)
{
    static const xcb_atom_t wmState = [c] {
        const char name[] = "WM_STATE";
        std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_NONE);
    }();
    std::unique_ptr<xcb_get_property_reply_t, FreeReply> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 2), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
}

// On an X display a window manager (the tests' tray host) minimises and restores a
// window some time after it was asked, and says so in the window's WM_STATE, which Qt
// reads when the notice comes. Waits, at most 2 s, for the window to be off or on the
// screen and the state to be `state`, and lets Qt read the notice now: read after the
// test's next step, it would take the window back to the state before. The offscreen
// platform answers at once.
void waitForWindowManager(QWidget* top, std::uint32_t state)
{
    // The offscreen platform gives an X11 interface too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    const bool onScreen = state == normalState;
    const QDeadlineTimer deadline(2000);
    for (;;) {
        const bool answered = wmStateOf(x11->connection(), xcb_window_t(top->winId())) == state;
        QCoreApplication::processEvents();
        const QWindow* handle = top->windowHandle();
        if ((answered && (handle == nullptr || handle->isExposed() == onScreen)) || deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    // Qt's reading thread hands the notices on a moment after they came.
    QThread::msleep(10);
    QCoreApplication::processEvents();
}

// The tray icon's own window where the platform gives it one (X11: a small window the
// tray embeds), which takes the user's clicks; nullptr elsewhere.
QWidget* trayIconWidget()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys"))
            return widget;
    return nullptr;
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
    // What the minimise box asks of the window system; unlike showMinimized() it does
    // not show the window again afterwards.
    QWidget* top = w.topLevel();
    top->setWindowState((top->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
    waitForWindowManager(top, iconicState);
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
    if (w.positionState() == PositionState::Minimised) {
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
        waitForWindowManager(top, normalState);
    } else {
        top->showNormal();
    }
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

// Through Qt's tray icon: a click on its window where it has one (X11), its activated
// signal otherwise. A left double click is its second press alone: the first is a
// LeftClick of its own.
void QtDriver::trayEvent(Window& window, TrayEvent event)
{
    QSystemTrayIcon* tray = rt_.trayIcon();
    // Without an icon of this window's the click goes nowhere.
    if (tray == nullptr || rt_.tray().owner != &core(window)) {
        settle();
        return;
    }
    if (QWidget* icon = trayIconWidget()) {
        switch (event) {
        case TrayEvent::LeftClick:
            sendMouse(icon, QEvent::MouseButtonPress);
            sendMouse(icon, QEvent::MouseButtonRelease);
            break;
        case TrayEvent::LeftDoubleClick:
            sendMouse(icon, QEvent::MouseButtonDblClick);
            sendMouse(icon, QEvent::MouseButtonRelease);
            break;
        case TrayEvent::RightUp:
            sendMouse(icon, QEvent::MouseButtonPress, Qt::RightButton);
            sendMouse(icon, QEvent::MouseButtonRelease, Qt::RightButton);
            break;
        }
    } else {
        switch (event) {
        case TrayEvent::LeftClick:
            emit tray->activated(QSystemTrayIcon::Trigger);
            break;
        case TrayEvent::LeftDoubleClick:
            emit tray->activated(QSystemTrayIcon::DoubleClick);
            break;
        case TrayEvent::RightUp:
            emit tray->activated(QSystemTrayIcon::Context);
            break;
        }
    }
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

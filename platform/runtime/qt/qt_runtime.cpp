#include "platform/runtime/qt/qt_runtime.h"

#include "platform/runtime/handler_failure.h"
#include "platform/runtime/handler_nesting.h"

#include "platform/files.h"
#include "platform/runtime/qt/qt_controls.h"
#include "platform/runtime/qt/qt_sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace veil::platform {

using qt::fromQt;
using qt::toQt;

Size clientSizeFor(Size outer, bool hasMenuBar)
{
    return {std::max(outer.width - 2 * chrome::border, 0),
            std::max(outer.height - 2 * chrome::border - chrome::caption - (hasMenuBar ? chrome::menuBar : 0),
                     0)};
}

Size outerSizeFor(Size client, bool hasMenuBar)
{
    return {client.width + 2 * chrome::border,
            client.height + 2 * chrome::border + chrome::caption + (hasMenuBar ? chrome::menuBar : 0)};
}

namespace {

struct KeyPair {
    int qt;
    int win32;
};
constexpr KeyPair keyTable[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Return, 13}, {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},    {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},  {Qt::Key_Space, 32},  {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},     {Qt::Key_Home, 36},   {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},   {Qt::Key_Down, 40},   {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
};

} // namespace

int win32KeyCode(int qtKey)
{
    // Letters and digits have the same codes in both (upper-case letters).
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    for (const KeyPair& pair : keyTable)
        if (pair.qt == qtKey)
            return pair.win32;
    return 0;
}

int qtKeyFor(int win32Code)
{
    if ((win32Code >= 'A' && win32Code <= 'Z') || (win32Code >= '0' && win32Code <= '9'))
        return win32Code;
    if (win32Code >= 112 && win32Code < 112 + 24)
        return Qt::Key_F1 + (win32Code - 112);
    for (const KeyPair& pair : keyTable)
        if (pair.win32 == win32Code)
            return pair.qt;
    return 0;
}

QStringList qtFileFilters(const Text& filter)
{
    const QStringList parts = toQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Win32 separates the patterns of one pair with ";", Qt with spaces.
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.simplified());
    }
    return filters;
}

namespace {

// Every image of an icon file, so that the window system and the tray pick the size
// they draw at rather than scaling the first.
QIcon iconOf(const Bytes& bytes)
{
    QIcon icon;
    if (bytes.empty())
        return icon;
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // An icon file holds a handful of sizes; a crafted count is not believed.
    const int count = std::clamp(reader.imageCount(), 1, 16);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The look the tables were drawn for: 12-pixel glyphs, the size of the classic
// Chinese system font.
QFont windowFont()
{
    QFont font;
    // The Chinese font first; an emoji comes from the colour font rather than from
    // whichever font the system's fallback finds first (often a black outline). A
    // family that is not installed is passed over.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(12);
    return font;
}

class TopLevel final : public QMainWindow {
  public:
    TopLevel(QtWindow& owner, Qt::WindowFlags flags) : QMainWindow(nullptr, flags), owner_(owner) {}

  protected:
    bool event(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate)
            owner_.windowEvent(type);
        const bool handled = QMainWindow::event(event);
        // The window's paint pass starts with the window itself: the client area under
        // the controls is not opaque, so the top level always gets a share of it.
        if (type == QEvent::Paint || type == QEvent::Hide)
            owner_.windowEvent(type);
        return handled;
    }
    void changeEvent(QEvent* event) override
    {
        QMainWindow::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            owner_.geometryChanged();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        owner_.geometryChanged();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
        owner_.geometryChanged();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The close box destroys the window through the program's own path.
        event->ignore();
        owner_.closeRequested();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape closes a modal window, as it closes a dialog.
        if (event->key() == Qt::Key_Escape && isModal()) {
            event->accept();
            owner_.closeRequested();
            return;
        }
        QMainWindow::keyPressEvent(event);
    }

  private:
    QtWindow& owner_;
};

// Tells the program that started this one that it takes input (announceReady), once:
// when the first window shown has painted, its pixels on the screen, or when it is
// hidden, minimised or destroyed first and so will not paint.
class ReadySignal {
  public:
    // The paint pass that sent this ends with the flush to the screen; the call queued
    // here comes after it.
    void painted()
    {
        if (told_ || painted_)
            return;
        painted_ = true;
        QMetaObject::invokeMethod(
            &context_, [this] { tell(); }, Qt::QueuedConnection);
    }
    // Called once a turn of the event loop is over: a pass that began in it is done.
    void tellIfPainted()
    {
        if (painted_)
            tell();
    }
    void tell()
    {
        if (told_)
            return;
        told_ = true;
        announceReady();
    }

  private:
    bool told_ = false;
    bool painted_ = false;
    QObject context_; // owns the queued call, which goes with it
};

class ClientArea final : public QWidget {
  public:
    ClientArea(QWidget* parent, const Bytes& background, std::function<void(int)> resized)
        : QWidget(parent), resized_(std::move(resized))
    {
        if (!background.empty())
            background_.loadFromData(reinterpret_cast<const uchar*>(background.data()),
                                     uint(background.size()));
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        if (background_.isNull())
            return;
        QPainter painter(this);
        painter.drawPixmap(0, 0, background_);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        resized_(height());
    }

  private:
    QPixmap background_;
    std::function<void(int)> resized_;
};

class QtMenuItem final : public MenuItem {
  public:
    QtMenuItem(const MenuNode& node, QAction* action, bool inPopup, qt::Dispatch dispatch)
        : role_(node.role), action_(action), inPopup_(inPopup), dispatch_(std::move(dispatch))
    {
        setChecked(node.checked);
        QObject::connect(action_, &QAction::triggered, action_, [this] {
            // A check mark is the program's to set: undo Qt's own toggling.
            setChecked(checked_);
            if (selected_)
                dispatch_(selected_);
        });
    }
    const std::string& role() const override { return role_; }
    bool checked() const override { return checked_; }
    void setChecked(bool checked) override
    {
        checked_ = checked;
        // Only a checked item shows the mark's place, as on the desktop the tables
        // were drawn for.
        action_->setCheckable(checked);
        action_->setChecked(checked);
    }
    void onSelected(std::function<void()> handler) override { selected_ = std::move(handler); }
    QAction* action() const { return action_; }
    bool inPopup() const { return inPopup_; }

  private:
    std::string role_;
    QAction* action_;
    bool inPopup_;
    qt::Dispatch dispatch_;
    bool checked_ = false;
    std::function<void()> selected_;
};

} // namespace

// What the runtime keeps; its windows reach it too.
struct QtRuntime::Impl {
    Options options;
    std::vector<std::unique_ptr<QtWindow>> windows;
    DialogResponder* responder = nullptr;
    std::function<void(const Text&)> urlOpener;

    std::int64_t clock = 0;
    HandlerNesting<QtWindow> nesting;
    std::exception_ptr pending;

    QEventLoop* runLoop = nullptr;
    QtWindow* mainWindow = nullptr;

    std::unique_ptr<QSystemTrayIcon> tray;
    QtWindow* trayOwner = nullptr;
    Text trayTip;
    Bytes trayIcon;
    Text dialogFolder; // empty: the default

    bool waitCursor = false;
    ReadySignal ready;
    qt::SoundPlayer sounds;
    QTranslator translator; // Qt's own words, in the programs' language
};

// ---------------------------------------------------------------------------------
// QtWindow

struct QtWindow::State {
    State(QtRuntime& rt, const WindowSpec& design) : runtime(rt), design(design) {}

    QtRuntime& runtime;
    WindowSpec design;
    QPointer<TopLevel> top;
    QWidget* client = nullptr;
    int menuBarHeight = 0;
    std::vector<std::unique_ptr<Control>> controls;
    std::map<std::string, Control*, std::less<>> controlByRole;
    std::map<std::string, std::string, std::less<>> parentByRole;
    std::vector<std::unique_ptr<QtMenuItem>> items;
    std::map<std::string, QtMenuItem*, std::less<>> itemByRole;
    std::map<std::string, QMenu*, std::less<>> popupMenus;
    std::set<std::string> usedRoles;

    bool opened = false;
    bool destroyed = false;
    bool active = false;
    std::optional<std::string> poppedUp;
    QEventLoop* modalLoop = nullptr;
    QObject* dropRouter = nullptr; // owned by the client area
    // How many handlers run around this window's own loop: 0 for a main window.
    int loopDepth = 0;

    // What the program was last told, to raise moved and resized on changes only.
    Size lastOuter;
    QPoint lastPos;
    bool lastMinimised = false;

    std::function<void()> created, moved, resized, activated, willDestroy;
    std::function<void(TrayEvent)> tray;

    void claimRole(const std::string& role)
    {
        if (role.empty())
            return;
        if (!usedRoles.insert(role).second)
            throw std::logic_error("window " + design.role + ": role " + role + " is used twice");
    }
    bool hasMenuBar() const { return !design.menuBar.empty(); }
};

QtWindow::QtWindow(QtRuntime& runtime, const WindowSpec& design)
    : s_(std::make_unique<State>(runtime, design))
{
    State& s = *s_;
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (design.minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (design.maximizeButton)
        flags |= Qt::WindowMaximizeButtonHint;
    s.top = new TopLevel(*this, flags);
    s.top->setAttribute(Qt::WA_DeleteOnClose, false);
    s.top->setFont(windowFont());
    // An empty title would show the program's name in its place.
    s.top->setWindowTitle(design.title.empty() ? QStringLiteral(" ") : toQt(design.title));
    s.top->setWindowIcon(iconOf(design.icon));

    auto dispatch = [this](const std::function<void()>& handler) { s_->runtime.dispatch(*this, handler); };
    s.client = new ClientArea(s.top, design.background, [this](int height) {
        for (const auto& control : s_->controls)
            qt::base(*control).clientResized(height);
    });
    s.top->setCentralWidget(s.client);
    s.dropRouter = qt::makeDropRouter(s.client, dispatch);

    for (const ControlSpec& c : design.controls) {
        if (c.role.empty())
            throw std::logic_error("window " + design.role + ": a control has no role");
        s.claimRole(c.role);
        auto control =
            qt::makeControl(c, s.client, dispatch, s.runtime.manualClock() ? &s.runtime.clock() : nullptr);
        s.controlByRole.emplace(c.role, control.get());
        s.parentByRole.emplace(c.role, c.parent);
        s.controls.push_back(std::move(control));
    }
    // Controls that lie inside another one move into its widget.
    for (const ControlSpec& c : design.controls) {
        if (c.parent.empty())
            continue;
        auto parent = s.controlByRole.find(c.parent);
        if (parent == s.controlByRole.end() || qt::base(*parent->second).widget() == nullptr)
            throw std::logic_error("window " + design.role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
        Control& child = *s.controlByRole.at(c.role);
        if (QWidget* widget = qt::base(child).widget()) {
            widget->setParent(qt::base(*parent->second).widget());
            child.setPlace(child.place());
            child.setVisible(child.visible());
        }
    }

    auto addMenus = [&](auto& self, const std::vector<MenuNode>& nodes, QWidget* into, bool inPopup) -> void {
        for (const MenuNode& node : nodes) {
            s.claimRole(node.role);
            if (!node.children.empty()) {
                QMenu* menu = nullptr;
                if (auto* bar = qobject_cast<QMenuBar*>(into))
                    menu = bar->addMenu(toQt(node.caption));
                else if (auto* parentMenu = qobject_cast<QMenu*>(into))
                    menu = parentMenu->addMenu(toQt(node.caption));
                else
                    menu = new QMenu(toQt(node.caption), into);
                if (into == s.top.data())
                    s.popupMenus.emplace(node.role, menu);
                self(self, node.children, menu, inPopup);
                continue;
            }
            QAction* action = nullptr;
            if (auto* menu = qobject_cast<QMenu*>(into))
                action = menu->addAction(toQt(node.caption));
            else if (auto* bar = qobject_cast<QMenuBar*>(into))
                action = bar->addAction(toQt(node.caption));
            else
                throw std::logic_error("window " + design.role + ": popup menu " + node.role +
                                       " has no items");
            s.items.push_back(std::make_unique<QtMenuItem>(node, action, inPopup, dispatch));
            s.itemByRole.emplace(node.role, s.items.back().get());
        }
    };
    if (s.hasMenuBar()) {
        QMenuBar* bar = s.top->menuBar();
        addMenus(addMenus, design.menuBar, bar, false);
        // One height, whatever the window's width: the outer size maps to the client
        // area the same way at every size.
        s.menuBarHeight = bar->sizeHint().height();
        bar->setFixedHeight(s.menuBarHeight);
    }
    addMenus(addMenus, design.popupMenus, s.top, true);

    s.lastOuter = {design.place.width, design.place.height};
    s.lastPos = QPoint(design.place.left, design.place.top);
    const Size client = clientSizeFor(s.lastOuter, s.hasMenuBar());
    const QRect geometry(design.place.left + chrome::border,
                         design.place.top + chrome::border + chrome::caption, client.width,
                         client.height + s.menuBarHeight);
    // By the client area, not the frame: the frame is the window system's.
    if (!design.resizable)
        s.top->setFixedSize(geometry.size());
    s.top->setGeometry(geometry);
    for (const auto& control : s.controls)
        qt::base(*control).clientResized(client.height);
}

QtWindow::~QtWindow()
{
    s_->items.clear();
    s_->controls.clear();
    delete s_->top.data();
}

const std::string& QtWindow::role() const
{
    return s_->design.role;
}
Text QtWindow::title() const
{
    return s_->design.title;
}
Bytes QtWindow::icon() const
{
    return s_->design.icon;
}
const WindowSpec& QtWindow::design() const
{
    return s_->design;
}
QWidget* QtWindow::topLevel() const
{
    return s_->top;
}
QWidget* QtWindow::clientArea() const
{
    return s_->client;
}
bool QtWindow::destroyed() const
{
    return s_->destroyed;
}
bool QtWindow::active() const
{
    return s_->active;
}
std::optional<std::string> QtWindow::poppedUpMenu() const
{
    return s_->poppedUp;
}

bool QtWindow::visible() const
{
    return !s_->destroyed && s_->top && s_->top->isVisible();
}

void QtWindow::setVisible(bool visible)
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    s_->top->setVisible(visible);
    if (!visible)
        s_->active = false;
}

Size QtWindow::outerSize() const
{
    if (s_->lastMinimised || !s_->top)
        return s_->lastOuter;
    const Size client{s_->top->width(), s_->top->height() - s_->menuBarHeight};
    return outerSizeFor(client, s_->hasMenuBar());
}

Rect QtWindow::placeOnScreen() const
{
    const QRect g = s_->top->geometry();
    const Size outer = outerSize();
    return {g.x() - chrome::border, g.y() - chrome::border - chrome::caption, outer.width, outer.height};
}

PositionState QtWindow::positionState() const
{
    const Qt::WindowStates state = s_->top->windowState();
    if (state & Qt::WindowMinimized)
        return PositionState::Minimised;
    if (state & Qt::WindowMaximized)
        return PositionState::Maximised;
    return PositionState::Normal;
}

bool QtWindow::shown() const
{
    return visible() && positionState() != PositionState::Minimised;
}

void QtWindow::centre()
{
    const Rect area = s_->runtime.screenArea();
    const Size outer = outerSize();
    const int left = area.left + (area.width - outer.width) / 2;
    const int top = area.top + (area.height - outer.height) / 2;
    const Size client = clientSizeFor(outer, s_->hasMenuBar());
    s_->top->setGeometry(left + chrome::border, top + chrome::border + chrome::caption, client.width,
                         client.height + s_->menuBarHeight);
}

void QtWindow::setPositionState(PositionState state)
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    if (!visible())
        return;
    switch (state) {
    case PositionState::Minimised:
        s_->top->showMinimized();
        break;
    case PositionState::Maximised:
        s_->top->showMaximized();
        break;
    case PositionState::Normal:
        s_->top->showNormal();
        break;
    case PositionState::Centred:
        s_->top->showNormal();
        centre();
        break;
    }
    geometryChanged();
}

void QtWindow::geometryChanged()
{
    State& s = *s_;
    if (!s.opened || s.destroyed || !s.top)
        return;
    const bool minimised = positionState() == PositionState::Minimised;
    const Size outer = minimised ? s.lastOuter : outerSize();
    const Rect place = placeOnScreen();
    const QPoint pos = minimised ? s.lastPos : QPoint(place.left, place.top);
    const bool resized = outer != s.lastOuter;
    const bool moved = pos != s.lastPos || minimised != s.lastMinimised;
    s.lastOuter = outer;
    s.lastPos = pos;
    s.lastMinimised = minimised;
    if (minimised)
        s.active = false;
    if (resized)
        s.runtime.dispatch(*this, s.resized);
    if (moved && !s.destroyed)
        s.runtime.dispatch(*this, s.moved);
}

void QtWindow::windowEvent(int type)
{
    if (type == QEvent::Paint || type == QEvent::Hide) {
        // Also while it is destroyed: it hides then, and will paint no more.
        if (s_->opened) {
            ReadySignal& ready = s_->runtime.impl_->ready;
            if (type == QEvent::Paint)
                ready.painted();
            else
                ready.tell();
        }
        return;
    }
    if (s_->destroyed)
        return;
    if (type == QEvent::WindowDeactivate) {
        s_->active = false;
        return;
    }
    if (!s_->opened)
        return;
    s_->active = true;
    s_->runtime.dispatch(*this, s_->activated);
}

void QtWindow::activateAsUser()
{
    if (!shown())
        return;
    QEvent event(QEvent::WindowActivate);
    QCoreApplication::sendEvent(s_->top, &event);
}

void QtWindow::closeRequested()
{
    if (s_->destroyed)
        return;
    s_->runtime.dispatch(*this, [this] { destroy(); });
}

void QtWindow::runTrayHandler(TrayEvent event)
{
    if (s_->destroyed)
        return;
    const auto handler = s_->tray;
    s_->runtime.dispatch(*this, [&] {
        if (handler)
            handler(event);
    });
}

void QtWindow::destroy()
{
    if (s_->destroyed)
        throw std::logic_error("window " + s_->design.role + " is destroyed");
    s_->runtime.requestDestroy(*this);
}

Control& QtWindow::control(std::string_view role)
{
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no control " + std::string(role));
    return *it->second;
}

MenuItem& QtWindow::menuItem(std::string_view role)
{
    auto it = s_->itemByRole.find(role);
    if (it == s_->itemByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no menu item " + std::string(role));
    return *it->second;
}

QWidget* QtWindow::controlWidget(std::string_view role) const
{
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no control " + std::string(role));
    return qt::base(*it->second).widget();
}

QAction* QtWindow::action(std::string_view itemRole) const
{
    auto it = s_->itemByRole.find(itemRole);
    if (it == s_->itemByRole.end())
        throw std::logic_error("window " + s_->design.role + " has no menu item " + std::string(itemRole));
    return it->second->action();
}

bool QtWindow::inPopupMenu(std::string_view itemRole) const
{
    auto it = s_->itemByRole.find(itemRole);
    return it != s_->itemByRole.end() && it->second->inPopup();
}

bool QtWindow::reachable(std::string_view role, bool needEnabled) const
{
    if (!shown())
        return false;
    auto it = s_->controlByRole.find(role);
    if (it == s_->controlByRole.end())
        return false;
    // A control inside a hidden or disabled one is out of reach as well.
    const Control* c = it->second;
    for (std::size_t depth = 0; c != nullptr && depth <= s_->controls.size(); ++depth) {
        if (!c->visible() || (needEnabled && !c->enabled()))
            return false;
        const std::string& parent = s_->parentByRole.at(c->role());
        if (parent.empty())
            return true;
        auto p = s_->controlByRole.find(parent);
        c = p == s_->controlByRole.end() ? nullptr : p->second;
    }
    return false;
}

void QtWindow::popupMenu(std::string_view role)
{
    auto it = s_->popupMenus.find(role);
    if (it == s_->popupMenus.end())
        throw std::logic_error("window " + s_->design.role + " has no popup menu " + std::string(role));
    s_->poppedUp = std::string(role);
    it->second->popup(QCursor::pos());
}

void QtWindow::bindDropTarget(std::string_view controlRole, std::function<void(const Drop&)> handler)
{
    Control& target = control(controlRole); // throws for a role the table lacks
    qt::bindDrop(s_->dropRouter, target, std::move(handler));
}

void QtWindow::onCreated(std::function<void()> handler)
{
    s_->created = std::move(handler);
}
void QtWindow::onMoved(std::function<void()> handler)
{
    s_->moved = std::move(handler);
}
void QtWindow::onResized(std::function<void()> handler)
{
    s_->resized = std::move(handler);
}
void QtWindow::onActivated(std::function<void()> handler)
{
    s_->activated = std::move(handler);
}
void QtWindow::onTrayEvent(std::function<void(TrayEvent)> handler)
{
    s_->tray = std::move(handler);
}
void QtWindow::onWillDestroy(std::function<void()> handler)
{
    s_->willDestroy = std::move(handler);
}

std::vector<QtWindow::DrawnText> QtWindow::drawnTexts(std::string_view canvasRole) const
{
    auto it = s_->controlByRole.find(canvasRole);
    if (it == s_->controlByRole.end() || it->second->kind() != ControlKind::Canvas)
        throw std::logic_error("window " + s_->design.role + " has no canvas " + std::string(canvasRole));
    return qt::canvasTexts(*it->second);
}

void QtWindow::pickColorAsUser(std::string_view pickerRole, Color color)
{
    Control& picker = colorPicker(pickerRole);
    if (reachable(pickerRole, true))
        qt::pickColor(picker, color);
}

// ---------------------------------------------------------------------------------
// QtRuntime

QtRuntime::QtRuntime() : QtRuntime(Options{}) {}

QtRuntime::QtRuntime(Options options) : impl_(std::make_unique<Impl>())
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw std::logic_error("the Qt runtime needs a QApplication");
    impl_->options = options;
    // Qt's own dialogs (files, colours, button texts) speak the programs' language,
    // whatever the user's locale: every caption of ours is Chinese.
    if (impl_->translator.load(QStringLiteral("qtbase_zh_CN"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&impl_->translator);
    // Hidden in the tray, the window is still there: only destroying the main window
    // ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

QtRuntime::~QtRuntime()
{
    QCoreApplication::removeTranslator(&impl_->translator);
    impl_->tray.reset();
    if (impl_->waitCursor)
        QApplication::restoreOverrideCursor();
    impl_->windows.clear();
}

bool QtRuntime::manualClock() const
{
    return impl_->options.manualClock;
}
const std::int64_t& QtRuntime::clock() const
{
    return impl_->clock;
}

void QtRuntime::runNested(const std::function<void()>& handler)
{
    impl_->nesting.run(handler, [this](QtWindow& window) { destroyNow(window); });
}

void QtRuntime::dispatch(QtWindow& from, const std::function<void()>& handler)
{
    std::exception_ptr failure;
    try {
        runNested(handler);
        return;
    } catch (const ScriptMissing&) {
        keepPending(std::current_exception());
        return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler's work ends here; the window and what it shows stay.
    try {
        QtWindow* owner = &from;
        if (owner->destroyed() && !impl_->windows.empty())
            owner = impl_->windows.front().get();
        const Text title = impl_->windows.empty() ? Text() : impl_->windows.front()->title();
        runNested([&] { reportHandlerFailure(*this, *owner, title, failure); });
    } catch (...) {
        keepPending(std::current_exception());
    }
}

void QtRuntime::keepPending(std::exception_ptr failure)
{
    // Qt cannot carry an exception through its event delivery: the first one is kept
    // and thrown again where a test (or run()) asks for it.
    if (!impl_->pending)
        impl_->pending = std::move(failure);
    for (const auto& window : impl_->windows)
        if (window->s_->modalLoop != nullptr)
            window->s_->modalLoop->quit();
    if (impl_->runLoop != nullptr)
        impl_->runLoop->quit();
}

void QtRuntime::rethrowPending()
{
    if (auto pending = std::exchange(impl_->pending, nullptr))
        std::rethrow_exception(pending);
}

void QtRuntime::requestDestroy(QtWindow& window)
{
    if (window.s_->destroyed)
        return;
    if (impl_->nesting.ask(window, window.s_->loopDepth))
        runNested({}); // no handler runs in its loop: it acts now
}

void QtRuntime::destroyNow(QtWindow& window)
{
    QtWindow::State& s = *window.s_;
    if (s.destroyed)
        return;
    const auto handler = s.willDestroy;
    runNested(handler);
    s.destroyed = true;
    s.active = false;
    for (const auto& control : s.controls)
        if (control->kind() == ControlKind::Timer)
            qt::stopTimer(*control);
    for (const auto& [role, menu] : s.popupMenus)
        menu->hide();
    if (impl_->trayOwner == &window)
        setTrayIcon(window, {}, {});
    if (s.top)
        s.top->hide();
    if (s.modalLoop != nullptr)
        s.modalLoop->quit();
    if (impl_->mainWindow == &window && impl_->runLoop != nullptr)
        impl_->runLoop->quit();
}

Window& QtRuntime::createWindow(const WindowSpec& design)
{
    impl_->windows.push_back(std::unique_ptr<QtWindow>(new QtWindow(*this, design)));
    return *impl_->windows.back();
}

void QtRuntime::open(Window& window)
{
    auto& w = dynamic_cast<QtWindow&>(window);
    if (w.s_->destroyed)
        throw std::logic_error("window " + w.role() + " is destroyed");
    if (w.s_->opened)
        throw std::logic_error("window " + w.role() + " is opened twice");
    w.s_->opened = true;
    runNested(w.s_->created);
    if (w.s_->destroyed)
        return;
    w.s_->top->show();
    // Showing activates the window, even where no window manager hands out the focus;
    // its activated event comes now, not at some later turn of the loop.
    w.s_->top->raise();
    w.s_->top->activateWindow();
    QCoreApplication::processEvents();
    // A program that started this one may go on once the window is on the screen. Where
    // the window system showed it at once (offscreen, a local X server) it has painted
    // by now; otherwise its first paint tells, later in the loop. A window that came up
    // minimised or hidden paints nothing: it tells now.
    if (w.shown())
        impl_->ready.tellIfPainted();
    else
        impl_->ready.tell();
}

int QtRuntime::run(Window& main)
{
    auto& w = dynamic_cast<QtWindow&>(main);
    rethrowPending();
    if (w.destroyed())
        return 0;
    QEventLoop loop;
    impl_->runLoop = &loop;
    impl_->mainWindow = &w;
    loop.exec();
    impl_->runLoop = nullptr;
    impl_->mainWindow = nullptr;
    rethrowPending();
    return 0;
}

void QtRuntime::showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind)
{
    auto& w = static_cast<QtWindow&>(createWindow(design));
    w.s_->top->setWindowModality(Qt::ApplicationModal);
    // Its loop runs inside the handler that opened it: a close request made in there
    // acts when the handler in there returns, while the opener still waits here.
    w.s_->loopDepth = impl_->nesting.depth();
    std::exception_ptr failure;
    try {
        if (bind)
            bind(w);
        open(w);
        if (!w.destroyed()) {
            QEventLoop loop;
            w.s_->modalLoop = &loop;
            if (impl_->responder != nullptr) {
                // The scripted user acts from inside the window's own loop, as events do.
                QMetaObject::invokeMethod(
                    &loop,
                    [this, &w, &failure] {
                        try {
                            impl_->responder->modalWindow(w);
                        } catch (...) {
                            failure = std::current_exception();
                        }
                        if (!w.destroyed())
                            destroyNow(w);
                    },
                    Qt::QueuedConnection);
            }
            loop.exec();
            w.s_->modalLoop = nullptr;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!w.destroyed())
        destroyNow(w);
    freeWindow(w);
    if (failure)
        std::rethrow_exception(failure);
    if (auto* o = dynamic_cast<QtWindow*>(&owner); o != nullptr && o->shown())
        o->s_->top->activateWindow();
}

void QtRuntime::freeWindow(QtWindow& window)
{
    impl_->nesting.forget(window);
    if (impl_->trayOwner == &window)
        setTrayIcon(window, {}, {});
    std::erase_if(impl_->windows, [&](const std::unique_ptr<QtWindow>& w) { return w.get() == &window; });
}

std::size_t QtRuntime::windowCount() const
{
    return impl_->windows.size();
}

namespace {

QWidget* parentOf(Window& owner)
{
    auto* w = dynamic_cast<QtWindow*>(&owner);
    return w != nullptr && !w->destroyed() ? w->topLevel() : nullptr;
}

} // namespace

std::optional<Text> QtRuntime::openFileDialog(Window& owner, const Text& title, const Text& filter)
{
    std::optional<Text> chosen;
    if (impl_->responder != nullptr) {
        chosen = impl_->responder->fileDialog(false, title, filter);
    } else {
        QFileDialog dialog(parentOf(owner), toQt(title), toQt(dialogFolder()));
        dialog.setNameFilters(qtFileFilters(filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Whatever name is typed is taken; the program tells what it cannot read.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = fromQt(dialog.selectedFiles().constFirst());
    }
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

std::optional<Text> QtRuntime::saveFileDialog(Window& owner, const Text& title, const Text& filter)
{
    std::optional<Text> chosen;
    if (impl_->responder != nullptr) {
        chosen = impl_->responder->fileDialog(true, title, filter);
    } else {
        QFileDialog dialog(parentOf(owner), toQt(title), toQt(dialogFolder()));
        dialog.setNameFilters(qtFileFilters(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The programs decide what an existing target means (an export replaces it).
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = fromQt(dialog.selectedFiles().constFirst());
    }
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

Answer QtRuntime::messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons)
{
    if (impl_->responder != nullptr)
        return impl_->responder->messageBox(text, title, buttons);
    QMessageBox box(parentOf(owner));
    box.setWindowTitle(toQt(title));
    box.setTextFormat(Qt::PlainText);
    box.setText(toQt(text));
    QAbstractButton* ok = nullptr;
    QAbstractButton* yes = nullptr;
    QAbstractButton* no = nullptr;
    if (buttons == Buttons::Ok) {
        ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setEscapeButton(ok);
    } else {
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setDefaultButton(static_cast<QPushButton*>(yes));
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == ok)
        return Answer::Ok;
    if (clicked != nullptr && clicked == yes)
        return Answer::Yes;
    if (clicked != nullptr && clicked == no)
        return Answer::No;
    return Answer::Closed;
}

std::optional<Text> QtRuntime::passwordDialog(Window& owner, const Text& prompt, const Text& title)
{
    if (impl_->responder != nullptr)
        return impl_->responder->passwordDialog(prompt, title);
    QInputDialog dialog(parentOf(owner));
    dialog.setWindowTitle(toQt(title));
    dialog.setLabelText(toQt(prompt));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQt(dialog.textValue());
}

void QtRuntime::setTrayIcon(Window& owner, const Bytes& icon, const Text& tip)
{
    if (!trayAvailable())
        return;
    if (icon.empty()) {
        impl_->tray.reset();
        impl_->trayOwner = nullptr;
        impl_->trayTip.clear();
        impl_->trayIcon.clear();
        return;
    }
    auto* window = dynamic_cast<QtWindow*>(&owner);
    if (!impl_->tray || impl_->trayOwner != window) {
        impl_->tray = std::make_unique<QSystemTrayIcon>();
        impl_->trayOwner = window;
        QObject::connect(impl_->tray.get(), &QSystemTrayIcon::activated, impl_->tray.get(),
                         [this, window](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 trayEvent(*window, TrayEvent::LeftClick);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 trayEvent(*window, TrayEvent::LeftDoubleClick);
                                 break;
                             case QSystemTrayIcon::Context:
                                 trayEvent(*window, TrayEvent::RightUp);
                                 break;
                             default:
                                 break;
                             }
                         });
    }
    impl_->tray->setIcon(iconOf(icon));
    impl_->tray->setToolTip(toQt(tip));
    impl_->trayTip = tip;
    impl_->trayIcon = icon;
    impl_->tray->show();
}

bool QtRuntime::trayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtRuntime::trayShown() const
{
    return impl_->tray != nullptr;
}

Text QtRuntime::trayTip() const
{
    return impl_->trayTip;
}

Bytes QtRuntime::trayIcon() const
{
    return impl_->trayIcon;
}

void QtRuntime::trayEvent(Window& owner, TrayEvent event)
{
    auto* window = dynamic_cast<QtWindow*>(&owner);
    if (window == nullptr || !impl_->tray || impl_->trayOwner != window)
        return;
    window->runTrayHandler(event);
}

void QtRuntime::playSound(const Bytes& wav)
{
    impl_->sounds.play(wav);
}

void QtRuntime::setWaitCursor(bool on)
{
    if (on == impl_->waitCursor)
        return;
    impl_->waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool QtRuntime::waitCursor() const
{
    return impl_->waitCursor;
}

void QtRuntime::openUrl(const Text& address)
{
    if (impl_->urlOpener) {
        impl_->urlOpener(address);
        return;
    }
    const QString shown = toQt(address);
    const QUrl url = shown.contains(QLatin1String("://")) ? QUrl(shown) : QUrl::fromUserInput(shown);
    // Failures are silent: there is nothing the user could do about them here.
    (void)QDesktopServices::openUrl(url);
}

bool QtRuntime::startProgram(const Text& path)
{
    return platform::startProgram(path);
}

void QtRuntime::setDialogFolder(const Text& folder)
{
    impl_->dialogFolder = folder;
}

Text QtRuntime::dialogFolder() const
{
    if (!impl_->dialogFolder.empty())
        return impl_->dialogFolder;
    // Left alone, a dialog opens in the working folder: for a program started from the
    // desktop's menu that is wherever, often the program's own.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
    return fromQt(folder);
}

Text QtRuntime::programDirectory() const
{
    return platform::programDirectory();
}

void QtRuntime::setDialogResponder(DialogResponder* responder)
{
    impl_->responder = responder;
}

void QtRuntime::setUrlOpener(std::function<void(const Text&)> opener)
{
    impl_->urlOpener = std::move(opener);
}

void QtRuntime::advance(int ms)
{
    if (!impl_->options.manualClock)
        throw std::logic_error("advance() needs the manual clock");
    if (ms < 0)
        throw std::logic_error("the clock cannot run backwards");
    const std::int64_t until = impl_->clock + ms;
    for (;;) {
        Control* next = nullptr;
        qt::ManualTick nextTick{};
        for (const auto& window : impl_->windows) {
            if (window->destroyed())
                continue;
            for (const auto& control : window->s_->controls) {
                if (control->kind() != ControlKind::Timer)
                    continue;
                const auto tick = qt::manualDue(*control);
                if (!tick || tick->due > until)
                    continue;
                if (next == nullptr || tick->due < nextTick.due ||
                    (tick->due == nextTick.due && tick->serial < nextTick.serial)) {
                    next = control.get();
                    nextTick = *tick;
                }
            }
        }
        if (next == nullptr)
            break;
        impl_->clock = std::max(impl_->clock, nextTick.due);
        qt::manualFire(*next);
    }
    impl_->clock = std::max(impl_->clock, until);
}

QtWindow& QtRuntime::window(std::string_view role)
{
    for (auto it = impl_->windows.rbegin(); it != impl_->windows.rend(); ++it)
        if ((*it)->role() == role)
            return **it;
    throw std::logic_error("no window " + std::string(role) + " was built");
}

Rect QtRuntime::screenArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {0, 0, 1024, 768};
    const QRect area = screen->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

} // namespace veil::platform

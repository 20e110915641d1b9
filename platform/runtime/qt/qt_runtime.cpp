#include "platform/runtime/qt/qt_runtime.h"

#include "platform/files/files.h"
#include "platform/runtime/qt/qt_controls.h"
#include "platform/runtime/qt/qt_sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QColorDialog>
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
    // The Chinese font first; an emoji comes from the color font rather than from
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
            owner_.geometryMayHaveChanged();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        owner_.geometryMayHaveChanged();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
        owner_.geometryMayHaveChanged();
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
// hidden, minimized or destroyed first and so will not paint.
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

class QtMenuItem final : public MenuItemState {
  public:
    QtMenuItem(const MenuNode& node, QAction* action, bool inPopup, Dispatch dispatch)
        : MenuItemState(node, inPopup, std::move(dispatch)), action_(action)
    {
        showChecked();
        QObject::connect(action_, &QAction::triggered, action_, [this] {
            // A check mark is the program's to set: undo Qt's own toggling.
            showChecked();
            userSelected();
        });
    }
    QAction* action() const { return action_; }

  protected:
    void showChecked() override
    {
        // Only a checked item shows the mark's place, as on the desktop the tables
        // were drawn for.
        action_->setCheckable(checked());
        action_->setChecked(checked());
    }

  private:
    QAction* action_;
};

} // namespace

// What the runtime keeps besides the core's.
struct QtRuntime::Impl {
    QEventLoop* runLoop = nullptr;
    QtWindow* mainWindow = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray;
    ReadySignal ready;
    qt::SoundPlayer sounds;
    QTranslator translator; // Qt's own words, in the programs' language
};

// ---------------------------------------------------------------------------------
// QtWindow

struct QtWindow::State {
    QPointer<TopLevel> top;
    QWidget* client = nullptr;
    int menuBarHeight = 0;
    std::map<std::string, QMenu*, std::less<>> popupMenus;
    std::map<std::string, QAction*, std::less<>> actions;
    QEventLoop* modalLoop = nullptr;
    QObject* dropRouter = nullptr; // owned by the client area
};

namespace {

QtWindow& qtWindow(BaseWindow& window)
{
    return static_cast<QtWindow&>(window);
}

} // namespace

QtWindow::QtWindow(QtRuntime& runtime, const WindowSpec& design)
    : BaseWindow(runtime, design), s_(std::make_unique<State>())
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

    s.client = new ClientArea(s.top, design.background, [this](int height) {
        for (const auto& control : controls())
            qt::base(*control).clientResized(height);
    });
    s.top->setCentralWidget(s.client);
    s.dropRouter = qt::makeDropRouter(s.client, *this);

    buildControls([this](const ControlSpec& c) { return qt::makeControl(c, s_->client, controlContext()); });
    // Controls that lie inside another one move into its widget.
    for (const ControlSpec& c : design.controls) {
        if (c.parent.empty())
            continue;
        QWidget* parent = controlWidget(c.parent);
        if (parent == nullptr)
            throw std::logic_error("window " + design.role + ": control " + c.role + " lies in unknown " +
                                   c.parent);
        Control& child = control(c.role);
        if (QWidget* widget = controlWidget(c.role)) {
            widget->setParent(parent);
            child.setPlace(child.place());
            child.setVisible(child.visible());
        }
    }
    buildMenuBar();
    placeAtDesign();
}

void QtWindow::buildMenuBar()
{
    State& s = *s_;
    QMenuBar* bar = design().menuBar.empty() ? nullptr : s.top->menuBar();
    buildMenus<QWidget*>(
        bar, s.top,
        [this](const MenuNode& node, QWidget* into) -> QWidget* {
            const QString caption = toQt(node.caption);
            if (auto* inBar = qobject_cast<QMenuBar*>(into))
                return inBar->addMenu(caption);
            if (auto* inMenu = qobject_cast<QMenu*>(into))
                return inMenu->addMenu(caption);
            auto* menu = new QMenu(caption, into);
            s_->popupMenus.emplace(node.role, menu);
            return menu;
        },
        [this](const MenuNode& node, QWidget* into, bool inPopup) {
            QAction* action = nullptr;
            if (auto* menu = qobject_cast<QMenu*>(into))
                action = menu->addAction(toQt(node.caption));
            else
                action = static_cast<QMenuBar*>(into)->addAction(toQt(node.caption));
            s_->actions.emplace(node.role, action);
            return std::make_unique<QtMenuItem>(node, action, inPopup, dispatcher());
        });
    if (bar != nullptr) {
        // One height, whatever the window's width: the outer size maps to the client
        // area the same way at every size.
        s.menuBarHeight = bar->sizeHint().height();
        bar->setFixedHeight(s.menuBarHeight);
    }
}

// By the client area, not the frame: the frame is the window system's.
void QtWindow::placeAtDesign()
{
    const Rect place = design().place;
    const Size client = clientSizeFor({place.width, place.height}, !design().menuBar.empty());
    const QRect geometry(place.left + chrome::border, place.top + chrome::border + chrome::caption,
                         client.width, client.height + s_->menuBarHeight);
    if (!design().resizable)
        s_->top->setFixedSize(geometry.size());
    s_->top->setGeometry(geometry);
    for (const auto& control : controls())
        qt::base(*control).clientResized(client.height);
}

QtWindow::~QtWindow()
{
    freeControls();
    delete s_->top.data();
}

QWidget* QtWindow::topLevel() const
{
    return s_->top;
}
QWidget* QtWindow::clientArea() const
{
    return s_->client;
}

QWidget* QtWindow::controlWidget(std::string_view role) const
{
    const Control* c = findControl(role);
    if (c == nullptr)
        throw std::logic_error("window " + this->role() + " has no control " + std::string(role));
    return qt::base(*c).widget();
}

QAction* QtWindow::action(std::string_view itemRole) const
{
    auto it = s_->actions.find(itemRole);
    if (it == s_->actions.end())
        throw std::logic_error("window " + role() + " has no menu item " + std::string(itemRole));
    return it->second;
}

bool QtWindow::nativeVisible() const
{
    return s_->top && s_->top->isVisible();
}

void QtWindow::showVisible(bool visible)
{
    s_->top->setVisible(visible);
    if (!visible)
        setActive(false);
}

Size QtWindow::outerSize() const
{
    if (toldMinimized() || !s_->top)
        return toldOuterSize();
    const Size client{s_->top->width(), s_->top->height() - s_->menuBarHeight};
    return outerSizeFor(client, !design().menuBar.empty());
}

Size QtWindow::clientSize() const
{
    return clientSizeFor(outerSize(), !design().menuBar.empty());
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

void QtWindow::center()
{
    const Rect area = static_cast<QtRuntime&>(runtime()).screenArea();
    const Size outer = outerSize();
    const int left = area.left + (area.width - outer.width) / 2;
    const int top = area.top + (area.height - outer.height) / 2;
    const Size client = clientSizeFor(outer, !design().menuBar.empty());
    s_->top->setGeometry(left + chrome::border, top + chrome::border + chrome::caption, client.width,
                         client.height + s_->menuBarHeight);
}

void QtWindow::showPositionState(PositionState state)
{
    switch (state) {
    case PositionState::Minimised:
        // Not showMinimized(), which shows the window once the state has changed: a
        // program that hid its window as it went (into the tray) had it back at once.
        // Only a visible window gets here.
        s_->top->setWindowState((s_->top->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
        break;
    case PositionState::Maximised:
        s_->top->showMaximized();
        break;
    case PositionState::Normal:
        s_->top->showNormal();
        break;
    case PositionState::Centred:
        s_->top->showNormal();
        center();
        break;
    }
    geometryMayHaveChanged();
}

void QtWindow::geometryMayHaveChanged()
{
    if (!s_->top)
        return;
    const Rect place = placeOnScreen();
    geometryChanged(outerSize(), place.left, place.top, positionState() == PositionState::Minimised);
}

void QtWindow::windowEvent(int type)
{
    if (type == QEvent::Paint || type == QEvent::Hide) {
        // Also while it is destroyed: it hides then, and will paint no more.
        if (opened()) {
            ReadySignal& ready = static_cast<QtRuntime&>(runtime()).impl_->ready;
            if (type == QEvent::Paint)
                ready.painted();
            else
                ready.tell();
        }
        return;
    }
    if (type == QEvent::WindowDeactivate)
        deactivated();
    else
        activatedByUser();
}

void QtWindow::showPopupMenu(std::string_view role)
{
    s_->popupMenus.at(std::string(role))->popup(QCursor::pos());
}

void QtWindow::dropTargetChanged(Control& control)
{
    qt::dropTargetChanged(s_->dropRouter, control);
}

// ---------------------------------------------------------------------------------
// QtRuntime

QtRuntime::QtRuntime() : QtRuntime(Options{}) {}

QtRuntime::QtRuntime(Options options) : BaseRuntime(options, false), impl_(std::make_unique<Impl>())
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        throw std::logic_error("the Qt runtime needs a QApplication");
    // Qt's own dialogs (files, colors, button texts) speak the programs' language,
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
    if (waitCursor())
        QApplication::restoreOverrideCursor();
    freeAllWindows();
}

std::unique_ptr<BaseWindow> QtRuntime::makeWindow(const WindowSpec& design, BaseWindow*)
{
    return std::unique_ptr<BaseWindow>(new QtWindow(*this, design));
}

void QtRuntime::showOpened(BaseWindow& window)
{
    QtWindow& w = qtWindow(window);
    QWidget* top = w.topLevel();
    top->show();
    // Showing activates the window, even where no window manager hands out the focus;
    // its activated event comes now, not at some later turn of the loop.
    top->raise();
    top->activateWindow();
    QCoreApplication::processEvents();
    // A program that started this one may go on once the window is on the screen. Where
    // the window system showed it at once (offscreen, a local X server) it has painted
    // by now; otherwise its first paint tells, later in the loop. A window that came up
    // minimized or hidden paints nothing: it tells now.
    if (w.shown())
        impl_->ready.tellIfPainted();
    else
        impl_->ready.tell();
}

void QtRuntime::runUntilDestroyed(BaseWindow& main)
{
    QEventLoop loop;
    impl_->runLoop = &loop;
    impl_->mainWindow = &qtWindow(main);
    if (!pending())
        loop.exec();
    impl_->runLoop = nullptr;
    impl_->mainWindow = nullptr;
}

void QtRuntime::modalOpening(BaseWindow& modal, BaseWindow*)
{
    qtWindow(modal).topLevel()->setWindowModality(Qt::ApplicationModal);
}

void QtRuntime::runModalLoop(BaseWindow& modal, const std::function<void()>& script)
{
    QtWindow& w = qtWindow(modal);
    QEventLoop loop;
    w.s_->modalLoop = &loop;
    // The scripted user acts from inside the window's own loop, as events do.
    if (script)
        QMetaObject::invokeMethod(&loop, script, Qt::QueuedConnection);
    if (!pending())
        loop.exec();
    w.s_->modalLoop = nullptr;
}

void QtRuntime::modalClosed(BaseWindow* owner, bool failed)
{
    if (owner != nullptr && !failed && owner->shown())
        qtWindow(*owner).topLevel()->activateWindow();
}

void QtRuntime::windowDestroyed(BaseWindow& window)
{
    QtWindow& w = qtWindow(window);
    // Its menus go with it: one still up would hold the pointer and keyboard.
    for (const auto& [role, menu] : w.s_->popupMenus)
        menu->hide();
    if (w.s_->top) {
        if (QMenuBar* bar = w.s_->top->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            bar->setActiveAction(nullptr);
        w.s_->top->hide();
    }
    if (w.s_->modalLoop != nullptr)
        w.s_->modalLoop->quit();
    if (impl_->mainWindow == &w && impl_->runLoop != nullptr)
        impl_->runLoop->quit();
}

void QtRuntime::wakeLoops()
{
    // Qt cannot carry an exception through its event delivery: every loop of ours ends,
    // and the failure is thrown again where a test (or run()) asks for it.
    for (const auto& window : windows())
        if (QEventLoop* loop = qtWindow(*window).s_->modalLoop)
            loop->quit();
    if (impl_->runLoop != nullptr)
        impl_->runLoop->quit();
}

namespace {

QWidget* parentOf(BaseWindow* owner)
{
    return owner != nullptr ? qtWindow(*owner).topLevel() : nullptr;
}

} // namespace

std::optional<Text> QtRuntime::systemFileDialog(BaseWindow* owner, bool save, const Text& title,
                                                const Text& filter)
{
    QFileDialog dialog(parentOf(owner), toQt(title), toQt(dialogFolder()));
    dialog.setNameFilters(qtFileFilters(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Whatever name is typed is taken; the program tells what it cannot read.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The programs decide what an existing target means (an export replaces it).
    if (save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return fromQt(dialog.selectedFiles().constFirst());
    return std::nullopt;
}

Answer QtRuntime::systemMessageBox(BaseWindow* owner, const Text& text, const Text& title, Buttons buttons)
{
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

std::optional<Text> QtRuntime::systemPasswordDialog(BaseWindow* owner, const Text& prompt, const Text& title)
{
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

std::optional<Color> QtRuntime::systemColorDialog(BaseWindow* owner, Color current)
{
    const QColor chosen = QColorDialog::getColor(qt::toQColor(current), parentOf(owner));
    if (!chosen.isValid())
        return std::nullopt;
    return qt::fromQColor(chosen);
}

bool QtRuntime::showTrayIcon(BaseWindow& owner, const Bytes& icon, const Text& tip, bool replacing)
{
    if (!replacing || !impl_->tray) {
        impl_->tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(impl_->tray.get(), &QSystemTrayIcon::activated, impl_->tray.get(),
                         [this, &owner](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 trayEvent(owner, TrayEvent::LeftClick);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 trayEvent(owner, TrayEvent::LeftDoubleClick);
                                 break;
                             case QSystemTrayIcon::Context:
                                 trayEvent(owner, TrayEvent::RightUp);
                                 break;
                             default:
                                 break;
                             }
                         });
    }
    impl_->tray->setIcon(iconOf(icon));
    impl_->tray->setToolTip(toQt(tip));
    impl_->tray->show();
    return true;
}

void QtRuntime::removeTrayIcon(BaseWindow&)
{
    impl_->tray.reset();
}

QSystemTrayIcon* QtRuntime::trayIcon() const
{
    return impl_->tray.get();
}

bool QtRuntime::nativeTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtRuntime::systemPlaySound(const Bytes& wav)
{
    impl_->sounds.play(wav);
}

void QtRuntime::showWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtRuntime::systemOpenUrl(const Text& address)
{
    const QString shown = toQt(address);
    const QUrl url = shown.contains(QLatin1String("://")) ? QUrl(shown) : QUrl::fromUserInput(shown);
    // Failures are silent: there is nothing the user could do about them here.
    (void)QDesktopServices::openUrl(url);
}

Text QtRuntime::defaultDialogFolder() const
{
    // Left alone, a dialog opens in the working folder: for a program started from the
    // desktop's menu that is wherever, often the program's own.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = !pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath();
    return fromQt(folder);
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

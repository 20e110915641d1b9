#include "platform/runtime/qt/qt_controls.h"

#include "platform/runtime/picture_image.h"
#include "platform/text.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

namespace veil::platform::qt {

QString toQt(const Text& stored)
{
    return QString::fromStdString(text::toUtf8(stored));
}

Text fromQt(const QString& text)
{
    // Qt's strings are valid UTF-16, so their UTF-8 always converts.
    return text::fromUtf8(text.toStdString()).value_or(Text());
}

QColor toQColor(Color color)
{
    return QColor(color.red, color.green, color.blue);
}

Color fromQColor(const QColor& color)
{
    return {std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue())};
}

namespace {

// Win32 controls show CR LF as a line break; Qt's take LF.
QString shownText(const Text& stored)
{
    QString text = toQt(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

Text storedText(QString shown)
{
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return fromQt(shown);
}

// The largest size of `picture`'s proportions within `box`; never enlarged.
QSize fitted(Size picture, QSize box)
{
    if (picture.width <= 0 || picture.height <= 0 || box.isEmpty())
        return {};
    QSize size(picture.width, picture.height);
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

// --- Canvas ----------------------------------------------------------------------

class CanvasWidget final : public QWidget {
  public:
    explicit CanvasWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    Bytes bytes;
    Size shownSize; // the picture's own size
    std::vector<QtWindow::DrawnText> drawn;

    void setPicture(Bytes picture)
    {
        drawn.clear();
        const auto probed = picture::probe(picture);
        bytes = probed ? std::move(picture) : Bytes();
        shownSize = probed.value_or(Size{});
        cache_ = QImage();
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!bytes.empty()) {
            const QSize target = fitted(shownSize, size());
            if (cache_.isNull() || cache_.size() != target) {
                // Decoded at the size shown: a big JPEG decodes at a reduced scale.
                cache_ = picture::decode(bytes, {target.width(), target.height()});
                if (cache_.isNull()) {
                    bytes.clear(); // the header promised a picture the data does not hold
                    shownSize = {};
                }
            }
            if (!cache_.isNull()) {
                const QPoint at((width() - cache_.width()) / 2, (height() - cache_.height()) / 2);
                painter.drawImage(at, cache_);
            }
        }
        painter.setPen(Qt::black);
        for (const auto& text : drawn)
            painter.drawText(QRect(text.x, text.y, std::max(width() - text.x, 1) + 1000, height() + 1000),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shownText(text.text));
    }

  private:
    QImage cache_;
};

class QtCanvas final : public QtControl<Canvas> {
  public:
    QtCanvas(const ControlSpec& design, QWidget* parent)
        : QtControl(design), widget_(new CanvasWidget(parent))
    {
        widget_->setPicture(design.picture);
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    void setPicture(Bytes bytes) override { widget_->setPicture(std::move(bytes)); }
    Bytes picture() const override { return widget_->bytes; }
    Size pictureSize() const override { return widget_->shownSize; }
    void drawText(int x, int y, const Text& text) override
    {
        // The same text drawn again in the same place paints over itself: it is kept
        // once, however often the window is activated.
        auto& drawn = widget_->drawn;
        const bool again = std::any_of(drawn.begin(), drawn.end(), [&](const QtWindow::DrawnText& d) {
            return d.x == x && d.y == y && d.text == text;
        });
        if (!again)
            drawn.push_back({x, y, text});
        widget_->update();
    }
    std::vector<QtWindow::DrawnText> texts() const { return widget_->drawn; }

  private:
    CanvasWidget* widget_;
};

// --- Label -----------------------------------------------------------------------

class LabelWidget final : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> pressed;

  protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && pressed)
            pressed();
        QLabel::mousePressEvent(event);
    }
};

class QtLabel final : public QtControl<Label> {
  public:
    QtLabel(const ControlSpec& design, QWidget* parent, Dispatch dispatch)
        : QtControl(design), widget_(new LabelWidget(parent)), dispatch_(std::move(dispatch))
    {
        widget_->setTextFormat(Qt::PlainText);
        widget_->setAlignment(design.centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
        // A static control paints its own background unless it is transparent.
        widget_->setAutoFillBackground(!design.transparent);
        if (design.framed) {
            // A notice stands out from the text it lies over: a pale box with a border.
            widget_->setFrameStyle(QFrame::Box | QFrame::Plain);
            widget_->setLineWidth(1);
            QPalette palette = widget_->palette();
            palette.setColor(QPalette::Window, QColor(0xFF, 0xF8, 0xDC));
            palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
            widget_->setPalette(palette);
            widget_->setMargin(4);
        }
        if (design.handCursor)
            widget_->setCursor(Qt::PointingHandCursor);
        if (design.fontPixelHeight > 0 || design.bold) {
            QFont font = widget_->font();
            if (design.fontPixelHeight > 0)
                font.setPixelSize(design.fontPixelHeight);
            font.setBold(design.bold);
            widget_->setFont(font);
        }
        widget_->pressed = [this] {
            if (pressed_)
                dispatch_(pressed_);
        };
        setCaption(design.text);
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    void applyPlace() override
    {
        QtControl::applyPlace();
        // A label one line high clips its caption, as a static control does; a taller
        // one breaks it into lines.
        widget_->setWordWrap(place().height >= 2 * widget_->fontMetrics().height());
    }
    Text caption() const override { return caption_; }
    void setCaption(const Text& caption) override
    {
        caption_ = caption;
        widget_->setText(shownText(caption));
    }
    void onPressed(std::function<void()> handler) override { pressed_ = std::move(handler); }

  private:
    LabelWidget* widget_;
    Dispatch dispatch_;
    Text caption_;
    std::function<void()> pressed_;
};

// --- Edit box --------------------------------------------------------------------

class KeyFilter final : public QObject {
  public:
    std::function<void(int)> keyPressed;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && keyPressed) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // Keys reach only a box that can have the focus.
            if (widget != nullptr && widget->isEnabled() && widget->isVisible()) {
                const int code = win32KeyCode(static_cast<QKeyEvent*>(event)->key());
                if (code != 0)
                    keyPressed(code);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class QtEditBox final : public QtControl<EditBox> {
  public:
    QtEditBox(const ControlSpec& design, QWidget* parent, Dispatch dispatch)
        : QtControl(design), dispatch_(std::move(dispatch))
    {
        if (design.multiLine) {
            multi_ = new QPlainTextEdit(parent);
            multi_->setVerticalScrollBarPolicy(design.verticalScroll ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
            multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            if (!design.border)
                multi_->setFrameStyle(QFrame::NoFrame);
            widget_ = multi_;
        } else {
            line_ = new QLineEdit(parent);
            if (design.masked)
                line_->setEchoMode(QLineEdit::Password);
            line_->setFrame(design.border);
            widget_ = line_;
        }
        // Nothing is dropped into a box unless the program binds a drop target to it.
        widget_->setAcceptDrops(false);
        if (multi_ != nullptr)
            multi_->viewport()->setAcceptDrops(false);
        widget_->installEventFilter(&keys_);
        keys_.keyPressed = [this](int code) {
            if (keyHandler_)
                dispatch_([&] { keyHandler_(code); });
        };
        setText(design.text);
        applyAll();
    }
    QWidget* widget() const override { return widget_; }

    Text text() const override
    {
        const QString now = multi_ != nullptr ? multi_->toPlainText() : line_->text();
        // Unedited since the program set it: exactly the bytes it set.
        if (now == shown_)
            return set_;
        return storedText(now);
    }
    void setText(const Text& text) override
    {
        set_ = text;
        shown_ = shownText(text);
        if (multi_ != nullptr)
            multi_->setPlainText(shown_);
        else
            line_->setText(shown_);
        // What the widget made of it (a line edit drops line breaks).
        shown_ = multi_ != nullptr ? multi_->toPlainText() : line_->text();
    }
    Color textColor() const override { return color_; }
    void setTextColor(Color color) override
    {
        color_ = color;
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::Active, QPalette::Text, toQColor(color));
        palette.setColor(QPalette::Inactive, QPalette::Text, toQColor(color));
        widget_->setPalette(palette);
    }
    void onKeyPressed(std::function<void(int)> handler) override { keyHandler_ = std::move(handler); }

  private:
    Dispatch dispatch_;
    QPlainTextEdit* multi_ = nullptr;
    QLineEdit* line_ = nullptr;
    QWidget* widget_ = nullptr;
    KeyFilter keys_;
    Text set_;
    QString shown_;
    Color color_;
    std::function<void(int)> keyHandler_;
};

// --- Check box, picture button, colour picker -------------------------------------

class CheckWidget final : public QAbstractButton {
  public:
    explicit CheckWidget(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::max(std::min({width(), height(), 13}) - 1, 4);
        const QRectF box(0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
        painter.setPen(isEnabled() ? QColor(0x55, 0x5f, 0x6b) : QColor(0xa0, 0xa0, 0xa0));
        painter.setBrush(isDown() ? QColor(0xdd, 0xe3, 0xea) : QColor(Qt::white));
        painter.drawRect(box);
        if (isChecked()) {
            QPen tick(isEnabled() ? QColor(0x1f, 0x29, 0x33) : QColor(0xa0, 0xa0, 0xa0), 1.8);
            painter.setPen(tick);
            const QPointF points[] = {{box.left() + side * 0.2, box.top() + side * 0.5},
                                      {box.left() + side * 0.42, box.top() + side * 0.72},
                                      {box.left() + side * 0.78, box.top() + side * 0.25}};
            painter.drawPolyline(points, 3);
        }
    }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class QtCheckBox final : public QtControl<CheckBox> {
  public:
    QtCheckBox(const ControlSpec& design, QWidget* parent, Dispatch dispatch)
        : QtControl(design), widget_(new CheckWidget(parent)), dispatch_(std::move(dispatch))
    {
        widget_->setChecked(design.checked);
        // clicked() comes after the user's click toggled the box; setChecked() raises it not.
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] {
            if (clicked_)
                dispatch_(clicked_);
        });
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    bool checked() const override { return widget_->isChecked(); }
    void setChecked(bool checked) override { widget_->setChecked(checked); }
    void onClicked(std::function<void()> handler) override { clicked_ = std::move(handler); }

  private:
    CheckWidget* widget_;
    Dispatch dispatch_;
    std::function<void()> clicked_;
};

class PictureWidget final : public QAbstractButton {
  public:
    explicit PictureWidget(QWidget* parent) : QAbstractButton(parent) {}
    Bytes bytes;
    void setPicture(const Bytes& picture)
    {
        bytes = picture;
        cache_ = QImage();
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (cache_.isNull() || cache_.size() != size())
            cache_ = picture::decode(bytes, {width(), height()});
        if (cache_.isNull()) {
            painter.fillRect(rect(), palette().button());
            painter.setPen(palette().dark().color());
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        }
        if (!isEnabled())
            painter.setOpacity(0.45);
        // Pressed: the face moves down and right by a pixel, as a pushed button does.
        const QPoint at = isDown() ? QPoint(1, 1) : QPoint(0, 0);
        painter.drawImage(at, cache_);
        if (isDown()) {
            painter.setPen(QColor(0x60, 0x68, 0x70));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

  private:
    QImage cache_;
};

class QtPictureButton final : public QtControl<PictureButton> {
  public:
    QtPictureButton(const ControlSpec& design, QWidget* parent, Dispatch dispatch)
        : QtControl(design), widget_(new PictureWidget(parent)), dispatch_(std::move(dispatch))
    {
        widget_->setPicture(design.picture);
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] {
            if (clicked_)
                dispatch_(clicked_);
        });
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    Bytes picture() const override { return widget_->bytes; }
    void setPicture(const Bytes& picture) override { widget_->setPicture(picture); }
    void onClicked(std::function<void()> handler) override { clicked_ = std::move(handler); }

  private:
    PictureWidget* widget_;
    Dispatch dispatch_;
    std::function<void()> clicked_;
};

class SwatchWidget final : public QAbstractButton {
  public:
    explicit SwatchWidget(QWidget* parent) : QAbstractButton(parent) {}
    QColor color = Qt::black;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().dark().color());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const QRect swatch = rect().adjusted(3, 3, -3, -3);
        painter.fillRect(swatch, isEnabled() ? color : palette().mid().color());
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
};

class QtColorPicker final : public QtControl<ColorPicker> {
  public:
    QtColorPicker(const ControlSpec& design, QWidget* parent, Dispatch dispatch)
        : QtControl(design), widget_(new SwatchWidget(parent)), dispatch_(std::move(dispatch))
    {
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] {
            dispatch_([this] {
                const QColor chosen = QColorDialog::getColor(toQColor(color_), widget_->window());
                if (chosen.isValid())
                    picked(fromQColor(chosen));
            });
        });
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    Color color() const override { return color_; }
    void setColor(Color color) override
    {
        color_ = color;
        widget_->color = toQColor(color);
        widget_->update();
    }
    void onChanged(std::function<void(Color)> handler) override { changed_ = std::move(handler); }
    void picked(Color color)
    {
        setColor(color);
        if (changed_)
            dispatch_([&] { changed_(color); });
    }

  private:
    SwatchWidget* widget_;
    Dispatch dispatch_;
    Color color_;
    std::function<void(Color)> changed_;
};

// --- Status bar -------------------------------------------------------------------

class StatusWidget final : public QWidget {
  public:
    explicit StatusWidget(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }
    struct Pane {
        int width;
        Text text;
    };
    std::vector<Pane> panes;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().mid().color());
        painter.drawLine(0, 0, width(), 0);
        int left = 0;
        for (const Pane& pane : panes) {
            const QRect box(left + 1, 2, std::max(pane.width - 3, 0), height() - 3);
            painter.setPen(palette().mid().color());
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.setPen(palette().windowText().color());
            const QRect inside = box.adjusted(3, 0, -3, 0);
            painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(shownText(pane.text), Qt::ElideRight, inside.width()));
            left += pane.width;
        }
    }
};

class QtStatusBar final : public QtControl<StatusBar> {
  public:
    QtStatusBar(const ControlSpec& design, QWidget* parent)
        : QtControl(design), widget_(new StatusWidget(parent)), docked_(design.parent.empty())
    {
        applyAll();
    }
    QWidget* widget() const override { return widget_; }
    void addPane(int width) override
    {
        widget_->panes.push_back({std::max(width, 0), {}});
        widget_->update();
    }
    int paneCount() const override { return int(widget_->panes.size()); }
    void setPaneText(int index, const Text& text) override
    {
        if (inRange(index)) {
            widget_->panes[std::size_t(index)].text = text;
            widget_->update();
        }
    }
    Text paneText(int index) const override
    {
        return inRange(index) ? widget_->panes[std::size_t(index)].text : Text();
    }
    void setPaneWidth(int index, int width) override
    {
        if (inRange(index)) {
            widget_->panes[std::size_t(index)].width = std::max(width, 0);
            widget_->update();
        }
    }
    int paneWidth(int index) const override
    {
        return inRange(index) ? widget_->panes[std::size_t(index)].width : 0;
    }
    void clientResized(int height) override
    {
        clientHeight_ = height;
        applyPlace();
    }

  protected:
    // A desktop status bar keeps to the bottom edge of its window's client area, so
    // that it stays in sight when the window is sized; its left and width are the
    // program's.
    void applyPlace() override
    {
        const Rect p = place();
        const int top = docked_ && clientHeight_ > 0 ? clientHeight_ - std::max(p.height, 0) : p.top;
        widget_->setGeometry(p.left, top, std::max(p.width, 0), std::max(p.height, 0));
    }

  private:
    bool inRange(int index) const { return index >= 0 && std::size_t(index) < widget_->panes.size(); }
    StatusWidget* widget_;
    bool docked_;
    int clientHeight_ = 0;
};

// --- Timer ------------------------------------------------------------------------

std::atomic<std::uint64_t> timerSerial{0};

class QtTimer final : public QtControl<Timer> {
  public:
    QtTimer(const ControlSpec& design, QWidget* parent, Dispatch dispatch, const std::int64_t* clock)
        : QtControl(design), dispatch_(std::move(dispatch)), clock_(clock), serial_(timerSerial++)
    {
        if (clock_ == nullptr) {
            timer_ = new QTimer(parent);
            QObject::connect(timer_, &QTimer::timeout, timer_, [this] { tick(); });
        }
        setPeriod(design.periodMs);
    }
    QWidget* widget() const override { return nullptr; }
    int period() const override { return period_; }
    void setPeriod(int periodMs) override
    {
        period_ = std::max(periodMs, 0);
        if (clock_ != nullptr) {
            due = *clock_ + period_;
        } else if (period_ == 0) {
            timer_->stop();
        } else {
            timer_->start(period_); // restarts the count
        }
    }
    void onTick(std::function<void()> handler) override { tick_ = std::move(handler); }
    void stop()
    {
        period_ = 0;
        if (timer_ != nullptr)
            timer_->stop();
    }
    void tick()
    {
        if (tick_)
            dispatch_(tick_);
    }

    std::int64_t due = 0;
    std::uint64_t serial() const { return serial_; }

  private:
    Dispatch dispatch_;
    const std::int64_t* clock_;
    std::uint64_t serial_;
    QPointer<QTimer> timer_;
    int period_ = 0;
    std::function<void()> tick_;
};

// --- Drop targets -------------------------------------------------------------------

// Takes every drag over the window's client area and hands a drop to the bound control
// under the pointer. Qt gives a disabled widget no drag events, and a text box that is
// disabled must still take a dropped text or file; the client area is never disabled.
class DropRouter final : public QObject {
  public:
    DropRouter(QWidget* area, Dispatch dispatch) : QObject(area), area_(area), dispatch_(std::move(dispatch))
    {
        area_->installEventFilter(this);
    }

    void bind(QWidget* widget, std::function<void(const Drop&)> handler)
    {
        if (handler)
            handlers_[widget] = std::move(handler);
        else
            handlers_.erase(widget);
        // The bound widgets themselves take no drops, so that Qt sends the drag on to
        // the client area whatever their state.
        widget->setAcceptDrops(false);
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(widget))
            scroll->viewport()->setAcceptDrops(false);
        area_->setAcceptDrops(!handlers_.empty());
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != area_)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            // Accepted wherever it enters: where it may be dropped is told as it moves.
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (dropOf(drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (dropOf(drag->mimeData()) && targetAt(drag->position().toPoint()) != nullptr) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const auto delivered = dropOf(drop->mimeData());
            const auto* handler = targetAt(drop->position().toPoint());
            if (!delivered || handler == nullptr) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Handled once the drop is over: its handler may open a message box, which
            // must not keep the dragging program waiting.
            QMetaObject::invokeMethod(
                area_, [h = *handler, dispatch = dispatch_, d = *delivered] { dispatch([&] { h(d); }); },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

  private:
    // The handler of the bound control under `at` (client-area coordinates), if any.
    const std::function<void(const Drop&)>* targetAt(QPoint at) const
    {
        for (QWidget* w = area_->childAt(at); w != nullptr && w != area_; w = w->parentWidget()) {
            auto it = handlers_.find(w);
            if (it != handlers_.end())
                return &it->second;
        }
        return nullptr;
    }

    // Local files as one text: one path alone, or each path followed by CR LF.
    static std::optional<Drop> dropOf(const QMimeData* data)
    {
        if (data == nullptr)
            return std::nullopt;
        std::vector<Text> paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.push_back(fromQt(url.toLocalFile()));
        if (!paths.empty())
            return Drop::ofFiles(paths);
        if (data->hasText())
            return Drop{false, storedText(data->text())};
        return std::nullopt;
    }

    QWidget* area_;
    Dispatch dispatch_;
    std::map<QWidget*, std::function<void(const Drop&)>> handlers_;
};

} // namespace

ControlBase& base(Control& control)
{
    return dynamic_cast<ControlBase&>(control);
}

std::unique_ptr<Control> makeControl(const ControlSpec& design, QWidget* parent, Dispatch dispatch,
                                     const std::int64_t* manualClock)
{
    switch (design.kind) {
    case ControlKind::Canvas:
        return std::make_unique<QtCanvas>(design, parent);
    case ControlKind::Label:
        return std::make_unique<QtLabel>(design, parent, std::move(dispatch));
    case ControlKind::EditBox:
        return std::make_unique<QtEditBox>(design, parent, std::move(dispatch));
    case ControlKind::CheckBox:
        return std::make_unique<QtCheckBox>(design, parent, std::move(dispatch));
    case ControlKind::PictureButton:
        return std::make_unique<QtPictureButton>(design, parent, std::move(dispatch));
    case ControlKind::Timer:
        return std::make_unique<QtTimer>(design, parent, std::move(dispatch), manualClock);
    case ControlKind::ColorPicker:
        return std::make_unique<QtColorPicker>(design, parent, std::move(dispatch));
    case ControlKind::StatusBar:
        return std::make_unique<QtStatusBar>(design, parent);
    }
    throw std::logic_error("control " + design.role + " is of an unknown kind");
}

std::optional<ManualTick> manualDue(Control& timer)
{
    auto& t = dynamic_cast<QtTimer&>(timer);
    if (t.period() <= 0)
        return std::nullopt;
    return ManualTick{t.due, t.serial()};
}

void manualFire(Control& timer)
{
    auto& t = dynamic_cast<QtTimer&>(timer);
    // The next tick is due before this one runs: its handler may set a new period,
    // which restarts the count from now.
    t.due += t.period();
    t.tick();
}

void stopTimer(Control& timer)
{
    dynamic_cast<QtTimer&>(timer).stop();
}

std::vector<QtWindow::DrawnText> canvasTexts(Control& canvas)
{
    return dynamic_cast<QtCanvas&>(canvas).texts();
}

void pickColor(Control& picker, Color color)
{
    dynamic_cast<QtColorPicker&>(picker).picked(color);
}

QObject* makeDropRouter(QWidget* clientArea, Dispatch dispatch)
{
    return new DropRouter(clientArea, std::move(dispatch));
}

void bindDrop(QObject* router, Control& control, std::function<void(const Drop&)> handler)
{
    QWidget* widget = base(control).widget();
    if (widget == nullptr)
        throw std::logic_error("control " + control.role() + " cannot take drops");
    static_cast<DropRouter*>(router)->bind(widget, std::move(handler));
}

} // namespace veil::platform::qt

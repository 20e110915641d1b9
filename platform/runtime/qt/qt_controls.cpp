/*
 * Builds the Qt widget behind each kind of control in a window and converts text, colours and line
 * breaks between the program's stored forms and Qt's. makeControl picks a class by the design's
 * kind; each class derives from QtControl over its state, creates its widget as a child of the
 * given parent, and answers the state's show hooks by reconfiguring or repainting that widget,
 * while user actions flow back through userClicked, userPressed, userPressedKey or tick. The
 * constructors that create a widget end with showRow(). Drops go through one DropRouter per client
 * area: makeDropRouter installs it, dropTargetChanged switches the bound widget's own drop
 * acceptance off so drags reach the client area, and the router finds the control under the
 * pointer and queues the drop to the window.
 */
#include "platform/runtime/qt/qt_controls.h"

#include "platform/runtime/picture_image.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "platform/text/text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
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
#include <stdexcept>

namespace veil::platform::qt {

// Goes through UTF-8; fromQt is the way back.
QString toQt(const Text& stored)
{
    return QString::fromStdString(text::toUtf8(stored));
}

// Should a conversion still fail, the result is an empty Text rather than an error.
Text fromQt(const QString& text)
{
    // Qt's strings are valid UTF-16, so their UTF-8 always converts.
    return text::fromUtf8(text.toStdString()).value_or(Text());
}

// Only red, green and blue are carried; the QColor is fully opaque.
QColor toQColor(Color color)
{
    return QColor(color.red, color.green, color.blue);
}

// Alpha is dropped; QColor channels already lie in 0 to 255, so each fits a byte.
Color fromQColor(const QColor& color)
{
    return {std::uint8_t(color.red()), std::uint8_t(color.green()), std::uint8_t(color.blue())};
}

namespace {

// Win32 controls show CR LF as a line break; Qt's take LF.
QString shownText(const Text& stored)
{
    // For example "a\r\nb" becomes "a\nb"; a lone CR is left as it is.
    QString text = toQt(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

Text storedText(QString shown)
{
    // For example "a\nb" becomes "a\r\nb": every LF gains a CR.
    shown.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return fromQt(shown);
}

// The largest size of `picture`'s proportions within `box`; never enlarged.
QSize fitted(Size picture, QSize box)
{
    // A picture with no size or an empty box gives an invalid size. For example 4000x3000 in an
    // 800x500 box scales to 666x500, while 300x200 stays 300x200. expandedTo keeps a very thin
    // picture visible: 10000x1 in 100x100 scales to 100x0 and comes out 100x1.
    if (picture.width <= 0 || picture.height <= 0 || box.isEmpty())
        return {};
    QSize size(picture.width, picture.height);
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

// --- Canvas ----------------------------------------------------------------------

class QtCanvas;

// Hands its painting to the QtCanvas that created it. WA_OpaquePaintEvent spares Qt the background
// erase, since paint() fills the whole rectangle with white first.
class CanvasWidget final : public QWidget {
  public:
    CanvasWidget(QWidget* parent, QtCanvas& canvas) : QWidget(parent), canvas_(canvas)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QtCanvas& canvas_;
};

// Shows the state's picture fitted and centred on a white ground, with its drawn texts on top. The
// decoded image is kept in cache_ and decoded again only when the fitted size changes or
// showPicture clears it.
class QtCanvas final : public QtControl<CanvasState> {
  public:
    QtCanvas(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new CanvasWidget(parent, *this))
    {
        showRow();
    }
    QWidget* widget() const override { return widget_; }

    void paint(QWidget& on)
    {
        QPainter painter(&on);
        painter.fillRect(on.rect(), Qt::white);
        if (!bytes().empty()) {
            const QSize target = fitted(pictureSize(), on.size());
            if (cache_.isNull() || cache_.size() != target) {
                // Decoded at the size shown: a big JPEG decodes at a reduced scale.
                cache_ = picture::decode(bytes(), {target.width(), target.height()});
                // While cache_ stays null, nothing of the picture is drawn below.
                if (cache_.isNull())
                    forgetPicture();
            }
            if (!cache_.isNull()) {
                // Centred: a 666x500 image in an 800x500 canvas is drawn at (67, 0).
                const QPoint at((on.width() - cache_.width()) / 2, (on.height() - cache_.height()) / 2);
                painter.drawImage(at, cache_);
            }
        }
        painter.setPen(Qt::black);
        // Drawn after the picture, so over it. Each text starts at its own point; the rectangle
        // reaches 1000 pixels past the right and bottom edges and TextDontClip is set, so a long
        // line is neither cut nor pushed about by the rectangle. Through shownText, CR LF pairs
        // become line breaks.
        for (const DrawnText& text : drawnTexts())
            painter.drawText(
                QRect(text.x, text.y, std::max(on.width() - text.x, 1) + 1000, on.height() + 1000),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shownText(text.text));
    }

  protected:
    void showPicture() override
    {
        // Clearing the cache makes the next paint decode the new bytes; update() only schedules
        // that paint.
        cache_ = QImage();
        widget_->update();
    }

  private:
    CanvasWidget* widget_;
    QImage cache_;
};

void CanvasWidget::paintEvent(QPaintEvent*)
{
    canvas_.paint(*this);
}

// --- Label -----------------------------------------------------------------------

class LabelWidget final : public QLabel {
  public:
    using QLabel::QLabel;
    // Set by QtLabel; called on a left-button press, before QLabel handles the press itself.
    std::function<void()> pressed;

  protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && pressed)
            pressed();
        QLabel::mousePressEvent(event);
    }
};

// Shows the caption as plain text, so markup in it appears literally; presses reach the state
// through userPressed.
class QtLabel final : public QtControl<LabelState> {
  public:
    QtLabel(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new LabelWidget(parent))
    {
        widget_->setTextFormat(Qt::PlainText);
        // Centred means centred both across and down.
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
        // The font is touched only when a size or bold is asked for; a pixel height of zero or
        // less keeps the inherited size.
        if (design.fontPixelHeight > 0 || design.bold) {
            QFont font = widget_->font();
            if (design.fontPixelHeight > 0)
                font.setPixelSize(design.fontPixelHeight);
            font.setBold(design.bold);
            widget_->setFont(font);
        }
        widget_->pressed = [this] { userPressed(); };
        showCaption();
        showRow();
    }
    QWidget* widget() const override { return widget_; }

  protected:
    void showPlace() override
    {
        // With a 16-pixel line, a height of 32 or more wraps the caption and 31 clips it.
        QtControl::showPlace();
        // A label one line high clips its caption, as a static control does; a taller
        // one breaks it into lines.
        widget_->setWordWrap(place().height >= 2 * widget_->fontMetrics().height());
    }
    void showCaption() override { widget_->setText(shownText(caption())); }

  private:
    LabelWidget* widget_;
};

// --- Edit box --------------------------------------------------------------------

class KeyFilter final : public QObject {
  public:
    // Receives the Win32 key code of each key pressed in the box.
    std::function<void(int)> keyPressed;

  protected:
    // Returns the base filter's answer, false, so the key still reaches the box and is typed as
    // usual. Keys win32KeyCode maps to 0 have no Win32 code and are not reported.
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

// Wraps a QPlainTextEdit when the design is multi-line and a QLineEdit otherwise; exactly one of
// multi_ and line_ is set and widget_ points at it. set_ and shown_ let text() return the
// program's own bytes while the user has not edited: set "a\nb" and it reads back "a\nb", not the
// "a\r\nb" storedText would make.
class QtEditBox final : public QtControl<EditBoxState> {
  public:
    QtEditBox(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context))
    {
        if (design.multiLine) {
            multi_ = new QPlainTextEdit(parent);
            // The vertical bar is always on or always off, never shown as needed; long lines wrap
            // at the widget's width instead of scrolling sideways.
            multi_->setVerticalScrollBarPolicy(design.verticalScroll ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
            multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            multi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            if (!design.border)
                multi_->setFrameStyle(QFrame::NoFrame);
            widget_ = multi_;
        } else {
            line_ = new QLineEdit(parent);
            // Masking applies only to single-line boxes.
            if (design.masked)
                line_->setEchoMode(QLineEdit::Password);
            line_->setFrame(design.border);
            widget_ = line_;
        }
        // Nothing is dropped into a box unless the program binds a drop target to it.
        widget_->setAcceptDrops(false);
        if (multi_ != nullptr)
            multi_->viewport()->setAcceptDrops(false);
        // keys_ is a member, so the filter lives exactly as long as this control.
        widget_->installEventFilter(&keys_);
        keys_.keyPressed = [this](int code) { userPressedKey(code); };
        // Locked, a box stands on the window's grey, as a read-only box does; its text
        // keeps its colour (showTextColor) rather than the pale disabled one.
        QPalette palette = widget_->palette();
        // The disabled background takes the active window colour.
        palette.setColor(QPalette::Disabled, QPalette::Base,
                         palette.color(QPalette::Active, QPalette::Window));
        widget_->setPalette(palette);
        showTextColor();
        setText(design.text);
        showRow();
    }
    QWidget* widget() const override { return widget_; }

    // Once the widget's text differs from what was set, it is converted back with LF turned into
    // CR LF.
    Text text() const override
    {
        const QString now = multi_ != nullptr ? multi_->toPlainText() : line_->text();
        // Unedited since the program set it: exactly the bytes it set.
        if (now == shown_)
            return set_;
        return storedText(now);
    }
    // shown_ is taken from the widget afterwards, so the comparison in text() matches even when
    // the widget altered the text on the way in.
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

  protected:
    void showTextColor() override
    {
        QPalette palette = widget_->palette();
        // All three colour groups get the colour, so an inactive or locked box shows the same text
        // colour as an active one.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Text, toQColor(textColor()));
        widget_->setPalette(palette);
    }

  private:
    QPlainTextEdit* multi_ = nullptr;
    QLineEdit* line_ = nullptr;
    QWidget* widget_ = nullptr;
    KeyFilter keys_;
    // The exact Text the program last set.
    Text set_;
    // What the widget held right after that set.
    QString shown_;
};

// --- Check box, picture button, color picker -------------------------------------

class CheckWidget final : public QAbstractButton {
  public:
    // A hand-drawn box with a tick and no caption; checking toggles on click.
    explicit CheckWidget(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // For a 20x20 widget: min(20, 20, 13) - 1 gives a side of 12; a 3-pixel-high widget still
        // gets 4. The half-pixel offset puts the one-pixel outline on pixel centres so
        // antialiasing keeps it sharp.
        const int side = std::max(std::min({width(), height(), 13}) - 1, 4);
        const QRectF box(0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
        painter.setPen(isEnabled() ? QColor(0x55, 0x5f, 0x6b) : QColor(0xa0, 0xa0, 0xa0));
        painter.setBrush(isDown() ? QColor(0xdd, 0xe3, 0xea) : QColor(Qt::white));
        painter.drawRect(box);
        if (isChecked()) {
            QPen tick(isEnabled() ? QColor(0x1f, 0x29, 0x33) : QColor(0xa0, 0xa0, 0xa0), 1.8);
            painter.setPen(tick);
            // The tick's three points are fractions of the side, so it scales with the box.
            const QPointF points[] = {{box.left() + side * 0.2, box.top() + side * 0.5},
                                      {box.left() + side * 0.42, box.top() + side * 0.72},
                                      {box.left() + side * 0.78, box.top() + side * 0.25}};
            painter.drawPolyline(points, 3);
        }
    }
    // A press anywhere in the widget counts, not only on the drawn box.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class QtCheckBox final : public QtControl<CheckBoxState> {
  public:
    QtCheckBox(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new CheckWidget(parent))
    {
        widget_->setChecked(design.checked);
        // clicked() comes after the user's click toggled the box; setChecked() raises it not.
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] { userClicked(); });
        showRow();
    }
    QWidget* widget() const override { return widget_; }
    // Read from and written to the widget directly; no copy of the state is kept here.
    bool checked() const override { return widget_->isChecked(); }
    void setChecked(bool checked) override { widget_->setChecked(checked); }

  private:
    CheckWidget* widget_;
};

// Paints the picture bytes decoded at the widget's size, with a flat button face when they do not
// decode.
class PictureWidget final : public QAbstractButton {
  public:
    explicit PictureWidget(QWidget* parent) : QAbstractButton(parent) {}
    Bytes bytes;
    // Drops the cached image so the next paint decodes the new bytes.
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
        // Decoded again whenever the cached image's size differs from the widget's.
        if (cache_.isNull() || cache_.size() != size())
            cache_ = picture::decode(bytes, {width(), height()});
        // Empty or undecodable bytes: a plain button face with a dark outline, and no pressed or
        // disabled look.
        if (cache_.isNull()) {
            painter.fillRect(rect(), palette().button());
            painter.setPen(palette().dark().color());
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        }
        // Disabled: drawn at 45% opacity.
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

class QtPictureButton final : public QtControl<PictureButtonState> {
  public:
    QtPictureButton(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new PictureWidget(parent))
    {
        // Gives the widget the picture the state starts with.
        showPicture();
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] { userClicked(); });
        showRow();
    }
    QWidget* widget() const override { return widget_; }

  protected:
    void showPicture() override { widget_->setPicture(picture()); }

  private:
    PictureWidget* widget_;
};

class SwatchWidget final : public QAbstractButton {
  public:
    explicit SwatchWidget(QWidget* parent) : QAbstractButton(parent) {}
    // Set by QtColorPicker::showColor; painted inside the face.
    QColor color = Qt::black;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().dark().color());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        // The swatch sits 3 pixels inside the face; disabled, it shows the palette's mid grey
        // instead of the colour.
        const QRect swatch = rect().adjusted(3, 3, -3, -3);
        painter.fillRect(swatch, isEnabled() ? color : palette().mid().color());
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
};

class QtColorPicker final : public QtControl<ColorPickerState> {
  public:
    QtColorPicker(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new SwatchWidget(parent))
    {
        // The click opens the color dialog over the window.
        QObject::connect(widget_, &QAbstractButton::clicked, widget_, [this] { userClicked(); });
        showRow();
    }
    QWidget* widget() const override { return widget_; }

  protected:
    void showColor() override
    {
        widget_->color = toQColor(color());
        widget_->update();
    }

  private:
    SwatchWidget* widget_;
};

// --- Status bar -------------------------------------------------------------------

class StatusWidget final : public QWidget {
  public:
    // Reads its panes from bar_ at each paint; QtStatusBar passes itself, so the panes are always
    // current.
    StatusWidget(QWidget* parent, const StatusBarState& bar) : QWidget(parent), bar_(bar)
    {
        setAutoFillBackground(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().mid().color());
        // A line across the top separates the bar from the window's content.
        painter.drawLine(0, 0, width(), 0);
        int left = 0;
        for (const StatusBarState::Pane& pane : bar_.panes()) {
            // Panes follow one another from the left, each pane.width wide: widths 100 and 50 give
            // boxes at x 1 width 97 and at x 101 width 47, from 2 pixels down to 1 pixel above the
            // bottom.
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

  private:
    const StatusBarState& bar_;
};

class QtStatusBar final : public QtControl<StatusBarState> {
  public:
    QtStatusBar(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context)), widget_(new StatusWidget(parent, *this)),
          docked_(design.parent.empty())
    {
        showRow();
    }
    QWidget* widget() const override { return widget_; }
    // Called by the window with its new client height; the bar places itself again.
    void clientResized(int height) override
    {
        clientHeight_ = height;
        showPlace();
    }

  protected:
    void showPanes() override { widget_->update(); }
    void showPaneText(int) override { widget_->update(); }
    // A desktop status bar keeps to the bottom edge of its window's client area, so
    // that it stays in sight when the window is sized; its left and width are the
    // program's.
    void showPlace() override
    {
        const Rect p = place();
        // With a client area 400 high and a bar 22 high, top is 378. Before the first
        // clientResized, or when not docked, the program's own top is used.
        const int top = docked_ && clientHeight_ > 0 ? clientHeight_ - std::max(p.height, 0) : p.top;
        widget_->setGeometry(p.left, top, std::max(p.width, 0), std::max(p.height, 0));
    }

  private:
    StatusWidget* widget_;
    bool docked_;
    int clientHeight_ = 0;
};

// --- Timer ------------------------------------------------------------------------

class QtTimer final : public QtControl<TimerState> {
  public:
    // Has no widget; ticks come from a QTimer or from the context's manual clock.
    QtTimer(const ControlSpec& design, QWidget* parent, ControlContext context)
        : QtControl(design, std::move(context))
    {
        // With a manual clock, timer_ stays null and showPeriod does nothing.
        if (this->context().clock != nullptr)
            return; // ticks from the manual clock
        // Parented to the window's widget, which deletes it; QPointer then reads null, so
        // showPeriod never touches a deleted timer.
        timer_ = new QTimer(parent);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { tick(); });
        showPeriod();
    }
    QWidget* widget() const override { return nullptr; }

  protected:
    void showPeriod() override
    {
        if (timer_ == nullptr)
            return;
        // Period 0 stops the timer; any other value starts it again with that many milliseconds
        // from now.
        if (period() == 0)
            timer_->stop();
        else
            timer_->start(period()); // restarts the count
    }

  private:
    QPointer<QTimer> timer_;
};

// --- Drop targets -------------------------------------------------------------------

// Takes every drag over the window's client area and hands a drop to the bound control
// under the pointer. Qt gives a disabled widget no drag events, and a text box that is
// disabled must still take a dropped text or file; the client area is never disabled.
class DropRouter final : public QObject {
  public:
    // Parented to the client area, so Qt deletes it with the area.
    DropRouter(QWidget* area, BaseWindow& window) : QObject(area), area_(area), window_(window)
    {
        area_->installEventFilter(this);
    }

    void changed(QWidget* widget)
    {
        // The bound widgets themselves take no drops, so that Qt sends the drag on to
        // the client area whatever their state.
        widget->setAcceptDrops(false);
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(widget))
            scroll->viewport()->setAcceptDrops(false);
        // The area accepts drags once any control is bound as a target.
        area_->setAcceptDrops(true);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the client area's own events are handled; anything else passes on.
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
            // Accepting only over a control with a bound drop target makes the cursor show where a
            // drop is refused.
            const auto role = roleAt(drag->position().toPoint());
            if (dropOf(drag->mimeData()) && role && window_.dropTargetFor(*role) != nullptr) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The drop's content is read now, while its mime data still exists.
            const auto delivered = dropOf(drop->mimeData());
            const auto role = roleAt(drop->position().toPoint());
            if (!delivered || !role || window_.dropTargetFor(*role) == nullptr) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Handled once the drop is over: its handler may open a message box, which
            // must not keep the dragging program waiting.
            QMetaObject::invokeMethod(
                area_, [&window = window_, r = *role, d = *delivered] { window.deliverDrop(r, d); },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
        }
    }

  private:
    // The control under `at` (client-area coordinates), if any: the deepest one.
    std::optional<std::string> roleAt(QPoint at) const
    {
        // childAt gives the deepest widget; the walk goes up its parents until one belongs to a
        // control. For a multi-line box the pointer lies over its viewport, which belongs to no
        // control, and the step up reaches the QPlainTextEdit.
        for (QWidget* w = area_->childAt(at); w != nullptr && w != area_; w = w->parentWidget())
            for (const auto& control : window_.controls())
                if (base(*control).widget() == w)
                    return control->role();
        return std::nullopt;
    }

    // Local files as one text: one path alone, or each path followed by CR LF.
    static std::optional<Drop> dropOf(const QMimeData* data)
    {
        // Without mime data there is nothing to drop.
        if (data == nullptr)
            return std::nullopt;
        std::vector<Text> paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.push_back(fromQt(url.toLocalFile()));
        // When the data holds both local files and text, the files win.
        if (!paths.empty())
            return Drop::ofFiles(paths);
        // Text gets CR LF line breaks, as the program stores it.
        if (data->hasText())
            return Drop{false, storedText(data->text())};
        return std::nullopt;
    }

    QWidget* area_;
    BaseWindow& window_;
};

} // namespace

// A control that is not a ControlBase throws std::bad_cast from the reference dynamic_cast.
ControlBase& base(Control& control)
{
    return dynamic_cast<ControlBase&>(control);
}

const ControlBase& base(const Control& control)
{
    return dynamic_cast<const ControlBase&>(control);
}

// Every kind has its class here; a kind outside the switch throws, naming the control's role.
std::unique_ptr<Control> makeControl(const ControlSpec& design, QWidget* parent, ControlContext context)
{
    switch (design.kind) {
    case ControlKind::Canvas:
        return std::make_unique<QtCanvas>(design, parent, std::move(context));
    case ControlKind::Label:
        return std::make_unique<QtLabel>(design, parent, std::move(context));
    case ControlKind::EditBox:
        return std::make_unique<QtEditBox>(design, parent, std::move(context));
    case ControlKind::CheckBox:
        return std::make_unique<QtCheckBox>(design, parent, std::move(context));
    case ControlKind::PictureButton:
        return std::make_unique<QtPictureButton>(design, parent, std::move(context));
    case ControlKind::Timer:
        return std::make_unique<QtTimer>(design, parent, std::move(context));
    case ControlKind::ColorPicker:
        return std::make_unique<QtColorPicker>(design, parent, std::move(context));
    case ControlKind::StatusBar:
        return std::make_unique<QtStatusBar>(design, parent, std::move(context));
    }
    throw std::logic_error("control " + design.role + " is of an unknown kind");
}

QObject* makeDropRouter(QWidget* clientArea, BaseWindow& window)
{
    return new DropRouter(clientArea, window);
}

// The router must be one made by makeDropRouter; a control without a widget, such as a timer,
// throws, naming its role.
void dropTargetChanged(QObject* router, Control& control)
{
    QWidget* widget = base(control).widget();
    if (widget == nullptr)
        throw std::logic_error("control " + control.role() + " cannot take drops");
    static_cast<DropRouter*>(router)->changed(widget);
}

} // namespace veil::platform::qt

/*
 * Builds a window's child controls on Win32. Each class pairs a Win32Control state with a system
 * window: the registered canvas class, STATIC, EDIT, BUTTON or the status bar. It turns that
 * window's messages into calls such as userClicked, and its show* overrides carry state changes
 * back to the window. makeControl picks the class by design.kind, and registerControlClasses must
 * have run before a canvas is made. Owner-drawn controls paint themselves in drawItem from a
 * DRAWITEMSTRUCT. Pictures are decoded at the size shown and cached until that size or the picture
 * changes.
 */
#include "platform/runtime/win32/win32_controls.h"

#include "platform/runtime/picture_wic.h"
#include "platform/runtime/win32/win32_common.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace veil::platform::win32 {

namespace {

// The canvas window class, registered by registerControlClasses with canvasProc as its procedure.
constexpr wchar_t canvasClass[] = L"VeilCanvas";
// The pale box a notice stands in, and its ink.
constexpr COLORREF noticeBackground = RGB(0xFF, 0xF8, 0xDC);
constexpr COLORREF noticeInk = RGB(0x33, 0x33, 0x33);

HINSTANCE instance()
{
    return GetModuleHandleW(nullptr);
}

// Each child gets its own control id, counting up from 100. The counter is atomic, so no two calls
// can take the same id.
std::atomic<int> nextChildId{100};

HWND makeChild(const wchar_t* windowClass, DWORD style, DWORD exStyle, HWND parent, void* param = nullptr)
{
    // Each child is made at zero size at the origin. WS_CLIPSIBLINGS keeps overlapping siblings
    // from painting over one another. param reaches the window procedure as lpCreateParams.
    HWND h = CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
                             parent, reinterpret_cast<HMENU>(INT_PTR(nextChildId++)), instance(), param);
    // Failure throws with the system's error code instead of returning a null window.
    if (h == nullptr)
        throw std::system_error(int(GetLastError()), std::system_category(), "CreateWindowExW");
    // Every child starts in the window font; a label with its own size or weight replaces it
    // afterwards.
    SendMessageW(h, WM_SETFONT, WPARAM(windowFont()), FALSE);
    return h;
}

void destroyChild(HWND h)
{
    // A window that no longer exists, for instance one destroyed along with its parent, is left
    // alone.
    if (h != nullptr && IsWindow(h))
        DestroyWindow(h);
}

std::wstring windowText(HWND h)
{
    const int length = GetWindowTextLengthW(h);
    // One extra character makes room for the terminator GetWindowTextW writes. The string is then
    // cut to the number of characters copied.
    std::wstring text(std::size_t(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(h, text.data(), int(text.size()));
    text.resize(std::size_t(std::max(got, 0)));
    return text;
}

// The largest size of `picture`'s proportions within `box`; never enlarged.
Size fitted(Size picture, Size box)
{
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0)
        return {};
    // A picture that already fits keeps its own size, so pictures are never enlarged.
    if (picture.width <= box.width && picture.height <= box.height)
        return picture;
    // The tighter of the two ratios wins: 800x600 in a 400x400 box scales by 0.5 to 400x300. Each
    // side stays at least 1.
    const double scale = std::min(double(box.width) / picture.width, double(box.height) / picture.height);
    return {std::max(1, int(picture.width * scale)), std::max(1, int(picture.height * scale))};
}

// Paints into a control's device context what its parent shows beneath it: a control
// without a background of its own over a picture.
void paintParentBeneath(HWND h, HDC dc)
{
    HWND parent = GetParent(h);
    POINT at{0, 0};
    // The control's top-left corner in the parent's client coordinates.
    MapWindowPoints(h, parent, &at, 1);
    POINT old{};
    // Moving the viewport by minus that point shifts the parent's painting, so the part under the
    // control falls at the control's origin. The old origin is restored afterwards.
    SetViewportOrgEx(dc, -at.x, -at.y, &old);
    // WM_PRINTCLIENT asks the parent to paint its client area into this device context. The canvas
    // answers it with its picture and drawn texts.
    SendMessageW(parent, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

// --- Canvas ----------------------------------------------------------------------

class Win32Canvas final : public Win32Control<CanvasState> {
  public:
    Win32Canvas(const ControlSpec& design, HWND parent, ControlContext context, const WindowHost& host)
        : Win32Control(design, std::move(context)), host_(host)
    {
        // this is passed as the create parameter, which canvasProc stores in GWLP_USERDATA at
        // WM_NCCREATE, so message() gets the canvas's messages from then on. WS_CLIPCHILDREN keeps
        // the canvas from painting over the controls inside it.
        hwnd_ = makeChild(canvasClass, WS_CLIPCHILDREN, 0, parent, this);
        showRow();
    }
    ~Win32Canvas() override
    {
        // The pointer is cleared first, so messages sent while the window is being destroyed go to
        // DefWindowProcW and not to this object.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        destroyChild(hwnd_);
    }
    HWND hwnd() const override { return hwnd_; }

    // Returns true with result set for a message it handles. It returns false for canvasProc to
    // pass the message to DefWindowProcW.
    bool message(UINT msg, WPARAM w, LPARAM l, LRESULT& result)
    {
        switch (msg) {
        case WM_ERASEBKGND:
            result = 1; // painted whole in WM_PAINT
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            paint(dc);
            EndPaint(hwnd_, &ps);
            result = 0;
            return true;
        }
        case WM_PRINTCLIENT:
            // Into another device context: a capture of the window.
            paint(reinterpret_cast<HDC>(w));
            result = 0;
            return true;
        // Child controls send these messages to their parent, which is the canvas for controls
        // placed inside it. Without a router set, they fall through to DefWindowProcW.
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_DRAWITEM:
        case WM_SETCURSOR:
            // About the controls inside it: the window's business.
            return host_.routeChildMessage && host_.routeChildMessage(hwnd_, msg, w, l, result);
        default:
            return false;
        }
    }

  protected:
    void showPicture() override
    {
        // Emptying the cache makes the next paint decode the new bytes.
        cache_ = {};
        cacheFor_ = {};
        // The labels inside are painted again over the new picture.
        if (hwnd_ != nullptr)
            RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }

  private:
    void paint(HDC dc)
    {
        RECT area;
        GetClientRect(hwnd_, &area);
        // The whole client area is filled white first, so the margin around the picture is white
        // and WM_ERASEBKGND can be skipped.
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (!bytes().empty()) {
            const Size target = fitted(pictureSize(), {area.right, area.bottom});
            // The picture is decoded again only when the shown size changes or the cache is empty,
            // so repeated paints at one size reuse it.
            if (target.width > 0 && (cacheFor_ != target || cache_.empty())) {
                // Decoded at the size shown: a big JPEG decodes at a reduced scale.
                cache_ = picture::decodePixels(bytes(), target);
                cacheFor_ = target;
                // A failed decode calls forgetPicture; the cache stays empty and no picture is
                // drawn.
                if (cache_.empty())
                    forgetPicture();
            }
            // The picture is centred in the client area: a 400x300 picture in a 500x400 canvas is
            // drawn at 50, 50.
            if (!cache_.empty())
                drawPixels(dc, (area.right - cache_.width) / 2, (area.bottom - cache_.height) / 2, cache_,
                           RGB(255, 255, 255));
        }
        if (!drawnTexts().empty()) {
            HGDIOBJ old = SelectObject(dc, windowFont());
            // Texts are drawn in black straight over the picture, with no background box.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            for (const DrawnText& d : drawnTexts()) {
                const std::wstring text = toWide(d.text);
                // A rectangle far bigger than any canvas, with DT_NOCLIP and no word break. Each
                // text starts at its point and keeps its own line breaks.
                RECT at{d.x, d.y, d.x + 10000, d.y + 10000};
                DrawTextW(dc, text.c_str(), int(text.size()), &at,
                          DT_LEFT | DT_TOP | DT_NOPREFIX | DT_NOCLIP);
            }
            // The device context gets its previous font back.
            SelectObject(dc, old);
        }
    }

    WindowHost host_;
    HWND hwnd_ = nullptr;
    picture::Pixels cache_;
    Size cacheFor_;
};

LRESULT CALLBACK canvasProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    // Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcW.
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    if (auto* canvas = reinterpret_cast<Win32Canvas*>(GetWindowLongPtrW(h, GWLP_USERDATA))) {
        LRESULT result = 0;
        if (canvas->message(msg, w, l, result))
            return result;
    }
    return DefWindowProcW(h, msg, w, l);
}

// --- Label -----------------------------------------------------------------------

class Win32Label final : public Win32Control<LabelState> {
  public:
    Win32Label(const ControlSpec& design, HWND parent, ControlContext context, const WindowHost& host)
        : Win32Control(design, std::move(context)), host_(host), transparent_(design.transparent),
          framed_(design.framed), centred_(design.centred), hand_(design.handCursor)
    {
        // Drawn by us: a notice centred both ways, a caption taken as it is ("&" is no
        // mnemonic), a transparent one over a picture.
        hwnd_ = makeChild(L"STATIC", SS_OWNERDRAW | SS_NOTIFY, 0, parent);
        // A label with its own size or weight owns a font made for it, deleted along with the
        // label.
        if (design.fontPixelHeight > 0 || design.bold) {
            font_ = windowFontVariant(design.fontPixelHeight, design.bold);
            SendMessageW(hwnd_, WM_SETFONT, WPARAM(font_), FALSE);
        }
        // The subclass gets this as its reference data and handles clicks, the cursor and erasing.
        // Id 1 is used again to remove it.
        SetWindowSubclass(hwnd_, subclassProc, 1, DWORD_PTR(this));
        showCaption();
        showRow();
    }
    ~Win32Label() override
    {
        // The subclass is removed before the window is destroyed, and the font is deleted only
        // after, so the window never holds a deleted font.
        RemoveWindowSubclass(hwnd_, subclassProc, 1);
        destroyChild(hwnd_);
        if (font_ != nullptr)
            DeleteObject(font_);
    }
    HWND hwnd() const override { return hwnd_; }

    bool drawItem(const DRAWITEMSTRUCT& item) override
    {
        HDC dc = item.hDC;
        RECT box = item.rcItem;
        // A framed label is a notice: filled, outlined, and its text kept 5 pixels inside the
        // edge.
        if (framed_) {
            HBRUSH fill = CreateSolidBrush(noticeBackground);
            FillRect(dc, &box, fill);
            DeleteObject(fill);
            HBRUSH frame = CreateSolidBrush(noticeInk);
            FrameRect(dc, &box, frame);
            DeleteObject(frame);
            InflateRect(&box, -5, -5);
        } else if (transparent_) {
            // A transparent label shows whatever its parent paints beneath it.
            paintParentBeneath(hwnd_, dc);
        } else {
            FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        }
        HGDIOBJ old = SelectObject(dc, font_ != nullptr ? font_ : windowFont());
        SetBkMode(dc, TRANSPARENT);
        const bool enabled = (item.itemState & ODS_DISABLED) == 0;
        // Disabled text is grey for every kind of label. Otherwise notices use their ink and other
        // labels the window text colour.
        SetTextColor(dc, !enabled  ? GetSysColor(COLOR_GRAYTEXT)
                         : framed_ ? noticeInk
                                   : GetSysColor(COLOR_WINDOWTEXT));
        const std::wstring text = toWide(caption());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        // A label one line high clips its caption, as a static control does; a taller
        // one breaks it into lines.
        const bool wrap = box.bottom - box.top >= 2 * metrics.tmHeight;
        UINT format = DT_NOPREFIX | (centred_ ? DT_CENTER : DT_LEFT);
        // With a 16-pixel line height, a 20-pixel label is one clipped line; at 32 pixels or more
        // the text wraps.
        if (!wrap) {
            format |= DT_SINGLELINE | (centred_ ? DT_VCENTER : DT_TOP);
        } else {
            format |= DT_WORDBREAK | DT_EDITCONTROL;
            // A centred label of several lines is centred vertically too. DT_VCENTER works only
            // with DT_SINGLELINE, so the text is first measured with DT_CALCRECT and the box's top
            // moved down by half the spare height. For example, 40 pixels of text in a 100-pixel
            // box start 30 pixels down.
            if (centred_) {
                RECT measured = box;
                DrawTextW(dc, text.c_str(), int(text.size()), &measured, format | DT_CALCRECT);
                const int spare = (box.bottom - box.top) - (measured.bottom - measured.top);
                if (spare > 0)
                    box.top += spare / 2;
            }
        }
        DrawTextW(dc, text.c_str(), int(text.size()), &box, format);
        SelectObject(dc, old);
        return true;
    }

  protected:
    void showCaption() override
    {
        // The window text is kept up to date even though drawItem draws caption() itself.
        // Invalidating makes the owner-drawn label paint again.
        SetWindowTextW(hwnd_, toWide(caption()).c_str());
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

  private:
    static LRESULT CALLBACK subclassProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self)
    {
        auto* label = reinterpret_cast<Win32Label*>(self);
        switch (msg) {
        // SS_NOTIFY at creation lets the static control receive mouse messages at all. The press
        // is handled here and not passed on.
        case WM_LBUTTONDOWN:
            label->userPressed();
            return 0;
        case WM_SETCURSOR:
            // The hand is shown unless the host's waitCursor reports true. Returning TRUE stops
            // the default cursor from being set over it.
            if (label->hand_ && !(label->host_.waitCursor && label->host_.waitCursor())) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1; // WM_DRAWITEM paints it whole
        default:
            break;
        }
        return DefSubclassProc(h, msg, w, l);
    }

    WindowHost host_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    bool transparent_;
    bool framed_;
    bool centred_;
    bool hand_;
};

// --- Edit box --------------------------------------------------------------------

class Win32EditBox final : public Win32Control<EditBoxState> {
  public:
    Win32EditBox(const ControlSpec& design, HWND parent, ControlContext context)
        : Win32Control(design, std::move(context)), multiLine_(design.multiLine)
    {
        DWORD style = WS_TABSTOP;
        // A multi-line box scrolls down as text grows and keeps Enter as a new line. A single-line
        // box scrolls sideways and can hide what is typed.
        if (design.multiLine)
            style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | (design.verticalScroll ? WS_VSCROLL : 0);
        else
            style |= ES_AUTOHSCROLL | (design.masked ? ES_PASSWORD : 0);
        hwnd_ = makeChild(L"EDIT", style, design.border ? WS_EX_CLIENTEDGE : 0, parent);
        // No cap on what the program or the user puts in (the default is 32767 characters).
        SendMessageW(hwnd_, EM_SETLIMITTEXT, 0, 0);
        // The subclass holds this as its reference data and is removed again in the destructor
        // before the window goes.
        SetWindowSubclass(hwnd_, subclassProc, 1, DWORD_PTR(this));
        // Goes through setText so that set_ and shown_ start in step with the window.
        setText(design.text);
        showRow();
    }
    ~Win32EditBox() override
    {
        RemoveWindowSubclass(hwnd_, subclassProc, 1);
        destroyChild(hwnd_);
    }
    HWND hwnd() const override { return hwnd_; }

    Text text() const override
    {
        // The control's current text, compared with what it held right after setText.
        const std::wstring now = windowText(hwnd_);
        // Unedited since the program set it: exactly the bytes it set.
        if (now == shown_)
            return set_;
        // Edited text is converted back, with "?" for any character that has no stored form.
        return fromWide(now);
    }
    void setText(const Text& text) override
    {
        // The bytes are kept so that text() can return them unchanged; converting to UTF-16 and
        // back need not give the same bytes.
        set_ = text;
        SetWindowTextW(hwnd_, toWide(text).c_str());
        shown_ = windowText(hwnd_); // what the control made of it
    }

    // A locked box shows its text in its own colour, on the grey of a read-only box:
    // in the system's pale grey it is easily missed.
    HBRUSH colors(HDC dc) override
    {
        // Enabled boxes use the window colour and disabled ones the button face, with textColor()
        // in both cases. GetSysColorBrush returns a shared system brush that is not deleted.
        const int background = IsWindowEnabled(hwnd_) ? COLOR_WINDOW : COLOR_BTNFACE;
        SetTextColor(dc, colorRef(textColor()));
        SetBkColor(dc, GetSysColor(background));
        return GetSysColorBrush(background);
    }

  protected:
    // The repaint takes up the new colour from colors().
    void showTextColor() override { InvalidateRect(hwnd_, nullptr, TRUE); }

  private:
    static LRESULT CALLBACK subclassProc(HWND h, UINT msg, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR self)
    {
        auto* box = reinterpret_cast<Win32EditBox*>(self);
        // Told it is disabled, the control greys its text over whatever colour it was
        // given: it is not told, and is painted anew in colors()' look. The disabled
        // style still keeps the mouse and the keyboard away from it.
        if (msg == WM_ENABLE) {
            // The repaint applies colors(), which reads IsWindowEnabled; the enabled state has
            // already changed by the time WM_ENABLE arrives.
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        if (msg == WM_KEYDOWN) {
            // The key goes to the program first. If its handler destroys the box's window, the
            // message is not passed on to a window that no longer exists.
            box->userPressedKey(int(w));
            if (!IsWindow(h))
                return 0;
        }
        // A one-line box has nothing to do with Enter but beep.
        if (msg == WM_CHAR && w == L'\r' && !box->multiLine_)
            return 0;
        return DefSubclassProc(h, msg, w, l);
    }

    HWND hwnd_ = nullptr;
    bool multiLine_;
    Text set_;
    std::wstring shown_;
};

// --- Check box, picture button, color picker -------------------------------------

class Win32CheckBox final : public Win32Control<CheckBoxState> {
  public:
    Win32CheckBox(const ControlSpec& design, HWND parent, ControlContext context)
        : Win32Control(design, std::move(context))
    {
        // BS_AUTOCHECKBOX toggles the check by itself on each click. checked() reads the check
        // back from the control, so no copy is kept.
        hwnd_ = makeChild(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent);
        setChecked(design.checked);
        showRow();
    }
    ~Win32CheckBox() override { destroyChild(hwnd_); }
    HWND hwnd() const override { return hwnd_; }
    bool checked() const override { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void setChecked(bool checked) override
    {
        SendMessageW(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    // The box toggled itself before it told its parent.
    void command(WORD code) override
    {
        // Only clicks are reported; other notifications are ignored.
        if (code == BN_CLICKED)
            userClicked();
    }

  private:
    HWND hwnd_ = nullptr;
};

// An owner-drawn button tells a quick second click as a double click.
bool isClick(WORD code)
{
    return code == BN_CLICKED || code == BN_DOUBLECLICKED;
}

class Win32PictureButton final : public Win32Control<PictureButtonState> {
  public:
    Win32PictureButton(const ControlSpec& design, HWND parent, ControlContext context)
        : Win32Control(design, std::move(context))
    {
        // Owner-drawn, so drawItem paints the picture; through isClick, a double click counts as a
        // click.
        hwnd_ = makeChild(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, 0, parent);
        showRow();
    }
    ~Win32PictureButton() override { destroyChild(hwnd_); }
    HWND hwnd() const override { return hwnd_; }
    void command(WORD code) override
    {
        if (isClick(code))
            userClicked();
    }
    bool drawItem(const DRAWITEMSTRUCT& item) override
    {
        HDC dc = item.hDC;
        const RECT box = item.rcItem;
        const Size size{box.right - box.left, box.bottom - box.top};
        // The picture is decoded again only when the button's size changes or showPicture has
        // emptied the cache.
        if (cacheFor_ != size) {
            cache_ = picture::decodePixels(picture(), size);
            cacheFor_ = size;
        }
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        // With no picture, or one that doesn't decode, the button is a shadow-coloured outline on
        // the face colour.
        if (cache_.empty()) {
            FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
            return true;
        }
        const bool pressed = (item.itemState & ODS_SELECTED) != 0;
        if (item.itemState & ODS_DISABLED) {
            // Faded into the window's color.
            picture::Pixels faded = cache_;
            for (std::uint32_t& p : faded.bgra) {
                // Alpha and colours are scaled alike to 45%, so the pixels stay premultiplied.
                // Opaque white becomes 114 in every byte and is drawn as 114 + face * 141 / 255
                // per channel.
                const std::uint32_t a = (p >> 24) * 45 / 100;
                std::uint32_t q = a << 24;
                for (int c = 0; c < 3; ++c)
                    q |= (((p >> (8 * c)) & 0xFF) * 45 / 100) << (8 * c);
                p = q;
            }
            drawPixels(dc, box.left, box.top, faded, GetSysColor(COLOR_BTNFACE));
            return true;
        }
        // Pressed: the face moves down and right by a pixel, as a pushed button does.
        const int shift = pressed ? 1 : 0;
        // The pixels were decoded at the button's size, so they cover the box.
        drawPixels(dc, box.left + shift, box.top + shift, cache_, GetSysColor(COLOR_BTNFACE));
        // A pressed button also gets a shadow-coloured outline.
        if (pressed)
            FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        return true;
    }

  protected:
    void showPicture() override
    {
        // The next drawItem decodes the new picture.
        cache_ = {};
        cacheFor_ = {};
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

  private:
    HWND hwnd_ = nullptr;
    picture::Pixels cache_;
    Size cacheFor_;
};

class Win32ColorPicker final : public Win32Control<ColorPickerState> {
  public:
    Win32ColorPicker(const ControlSpec& design, HWND parent, ControlContext context)
        : Win32Control(design, std::move(context))
    {
        hwnd_ = makeChild(L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, 0, parent);
        showRow();
    }
    ~Win32ColorPicker() override { destroyChild(hwnd_); }
    HWND hwnd() const override { return hwnd_; }
    // The click opens the color dialog over the window.
    void command(WORD code) override
    {
        if (isClick(code))
            userClicked();
    }
    bool drawItem(const DRAWITEMSTRUCT& item) override
    {
        HDC dc = item.hDC;
        RECT box = item.rcItem;
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        // The edge is sunken while pressed and raised otherwise.
        DrawEdge(dc, &box, (item.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        // The swatch sits 3 pixels inside the edge.
        InflateRect(&box, -3, -3);
        const bool enabled = (item.itemState & ODS_DISABLED) == 0;
        // A disabled picker shows the shadow colour instead of its colour.
        HBRUSH swatch = CreateSolidBrush(enabled ? colorRef(color()) : GetSysColor(COLOR_BTNSHADOW));
        FillRect(dc, &box, swatch);
        DeleteObject(swatch);
        FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        return true;
    }

  protected:
    void showColor() override { InvalidateRect(hwnd_, nullptr, TRUE); }

  private:
    HWND hwnd_ = nullptr;
};

// --- Status bar -------------------------------------------------------------------

class Win32StatusBar final : public Win32Control<StatusBarState> {
  public:
    Win32StatusBar(const ControlSpec& design, HWND parent, ControlContext context, bool sizeGrip)
        : Win32Control(design, std::move(context))
    {
        // CCS_BOTTOM puts the bar along the bottom of its parent; the size grip is added only when
        // sizeGrip is set.
        hwnd_ = makeChild(STATUSCLASSNAMEW, CCS_BOTTOM | (sizeGrip ? SBARS_SIZEGRIP : 0), 0, parent);
        showPanes();
        showRow();
    }
    ~Win32StatusBar() override { destroyChild(hwnd_); }
    HWND hwnd() const override { return hwnd_; }
    // The system's status bar keeps to the bottom edge of its parent, across its width,
    // so that it stays in sight when the window is sized.
    void clientResized() override { SendMessageW(hwnd_, WM_SIZE, 0, 0); }

  protected:
    // A new place is handled as a resize: the bar moves itself back to the bottom edge.
    void showPlace() override { clientResized(); }
    void showPaneText(int index) override
    {
        // The status bar copies the text, so the temporary only has to last for the call.
        SendMessageW(hwnd_, SB_SETTEXTW, WPARAM(index),
                     LPARAM(toWide(panes()[std::size_t(index)].text).c_str()));
    }
    void showPanes() override
    {
        if (panes().empty()) {
            // One part with a right edge of -1 spans the whole bar.
            int whole = -1;
            SendMessageW(hwnd_, SB_SETPARTS, 1, LPARAM(&whole));
            return;
        }
        // Each pane by its own width: the right edges, one after another (at most 256).
        std::vector<int> rights;
        // The right edges add up the widths: panes of 100 and 50 pixels give edges at 100 and 150.
        // SB_SETPARTS takes at most 256 parts, so any further panes are not shown.
        int right = 0;
        for (const Pane& pane : panes()) {
            if (rights.size() == 256)
                break;
            right += pane.width;
            rights.push_back(right);
        }
        SendMessageW(hwnd_, SB_SETPARTS, WPARAM(rights.size()), LPARAM(rights.data()));
        // Texts are set only once the parts exist, one per part.
        for (std::size_t i = 0; i < rights.size(); ++i)
            SendMessageW(hwnd_, SB_SETTEXTW, WPARAM(i), LPARAM(toWide(panes()[i].text).c_str()));
    }

  private:
    HWND hwnd_ = nullptr;
};

// --- Timer ------------------------------------------------------------------------

class Win32Timer final : public Win32Control<TimerState> {
  public:
    Win32Timer(const ControlSpec& design, ControlContext context, const WindowHost& host)
        : Win32Control(design, std::move(context)), host_(host)
    {
        // A timer has no window of its own. Its ticks come as WM_TIMER to the host's top-level
        // window under id().
        showPeriod();
    }
    ~Win32Timer() override
    {
        // The timer is killed only if it could have been set, and only while the top-level window
        // still exists.
        if (realClock() && host_.topLevel != nullptr && IsWindow(host_.topLevel))
            KillTimer(host_.topLevel, id());
    }
    HWND hwnd() const override { return nullptr; }
    // The serial plus one, so a serial of 0 still gives a non-zero id.
    UINT_PTR id() const { return UINT_PTR(serial() + 1); }

  protected:
    void showPeriod() override
    {
        if (!realClock() || host_.topLevel == nullptr || !IsWindow(host_.topLevel))
            return;
        // A period of 0 stops the timer; any other period sets it. SetTimer on an existing id
        // replaces that timer, so the count starts over.
        if (period() == 0)
            KillTimer(host_.topLevel, id());
        else
            SetTimer(host_.topLevel, id(), UINT(period()), nullptr); // restarts the count
    }

  private:
    // When the context has a clock, no system timer is set at all.
    bool realClock() const { return context().clock == nullptr; }
    WindowHost host_;
};

} // namespace

void registerControlClasses()
{
    // The class is registered once per process; if registration failed, this call and every later
    // one throw.
    static const bool registered = [] {
        WNDCLASSEXW canvas{};
        canvas.cbSize = sizeof canvas;
        // The whole canvas is repainted on any resize, since its picture is centred and fitted to
        // the client size.
        canvas.style = CS_HREDRAW | CS_VREDRAW;
        canvas.lpfnWndProc = canvasProc;
        canvas.hInstance = instance();
        canvas.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        canvas.lpszClassName = canvasClass;
        return RegisterClassExW(&canvas) != 0;
    }();
    if (!registered)
        throw std::system_error(int(GetLastError()), std::system_category(), "RegisterClassExW");
}

ControlBase& base(Control& control)
{
    // dynamic_cast to a reference throws std::bad_cast for a control that isn't a ControlBase.
    return dynamic_cast<ControlBase&>(control);
}

const ControlBase& base(const Control& control)
{
    return dynamic_cast<const ControlBase&>(control);
}

std::unique_ptr<Control> makeControl(const ControlSpec& design, HWND parent, ControlContext context,
                                     const WindowHost& host)
{
    switch (design.kind) {
    case ControlKind::Canvas:
        return std::make_unique<Win32Canvas>(design, parent, std::move(context), host);
    case ControlKind::Label:
        return std::make_unique<Win32Label>(design, parent, std::move(context), host);
    case ControlKind::EditBox:
        return std::make_unique<Win32EditBox>(design, parent, std::move(context));
    case ControlKind::CheckBox:
        return std::make_unique<Win32CheckBox>(design, parent, std::move(context));
    case ControlKind::PictureButton:
        return std::make_unique<Win32PictureButton>(design, parent, std::move(context));
    case ControlKind::Timer:
        return std::make_unique<Win32Timer>(design, std::move(context), host);
    case ControlKind::ColorPicker:
        return std::make_unique<Win32ColorPicker>(design, parent, std::move(context));
    case ControlKind::StatusBar:
        // The status bar gets a size grip only when the parent has a sizing frame.
        return std::make_unique<Win32StatusBar>(design, parent, std::move(context),
                                                (GetWindowLongW(parent, GWL_STYLE) & WS_THICKFRAME) != 0);
    }
    // Reached only for a kind value the switch doesn't list.
    throw std::logic_error("control " + design.role + " is of an unknown kind");
}

UINT_PTR timerId(const Control& timer)
{
    // Throws std::bad_cast for a control that is not a Win32Timer.
    return dynamic_cast<const Win32Timer&>(timer).id();
}

std::wstring statusPaneShown(Control& bar, int index)
{
    HWND h = base(bar).hwnd();
    // SB_GETTEXTLENGTHW gives the length in the low word and the drawing type in the high word;
    // one more character holds the terminator.
    const LRESULT length = SendMessageW(h, SB_GETTEXTLENGTHW, WPARAM(index), 0);
    std::wstring text(std::size_t(LOWORD(length)) + 1, L'\0');
    SendMessageW(h, SB_GETTEXTW, WPARAM(index), LPARAM(text.data()));
    text.resize(std::size_t(LOWORD(length)));
    return text;
}

} // namespace veil::platform::win32

#pragma once
// The window services both programs are written against. A program is a table of
// its window (WindowSpec, kept as data in the program) plus handlers bound to the
// controls built from it. Backends: null/ (in memory, for tests) and a desktop one.
//
// Every text and path crossing this interface is stored-code-page bytes (GB18030);
// a backend converts to its toolkit's Unicode at its own edge. Places are pixels:
// left, top, width, height; a window's size is its designed outer size.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veil::platform {

using Bytes = std::string;
using Text = std::string;

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr int KeyEnter = 13;

enum class ControlKind { Canvas, Label, EditBox, CheckBox, PictureButton, Timer, ColorPicker, StatusBar };

// One row of a window's control table.
struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    std::string role;   // pictureCanvas, textBox, ...
    Rect place;         // relative to the parent control, or to the window's client area
    std::string parent; // role of the control it lies inside; empty: the window
    bool visible = true;
    bool enabled = true;
    Text text; // a label's caption, an edit box's text
    bool checked = false;
    Bytes picture; // a picture button's (or canvas's) picture
    // Edit boxes.
    bool multiLine = false;
    bool verticalScroll = false;
    bool masked = false; // password entry
    bool border = true;
    // Labels.
    bool transparent = false;
    bool handCursor = false;
    int fontPixelHeight = 0; // 0: the toolkit's default font
    bool bold = false;
    bool centred = false; // the caption in the middle of the box, not at its top left
    bool framed = false;  // a box of its own, drawn over what lies beneath: a notice
    // Timers.
    int periodMs = 0;
};

// A menu tree: a node with children is a menu or submenu, a leaf is an item.
struct MenuNode {
    std::string role;
    Text caption;
    bool checked = false;
    std::vector<MenuNode> children;
};

struct WindowSpec {
    std::string role;
    Text title;
    Bytes icon;       // icon-file (or any picture) bytes
    Bytes background; // a picture painted behind the controls; empty: none
    Rect place;       // left, top and the designed outer width and height
    bool resizable = false;
    bool minimizeButton = true;
    bool maximizeButton = false;
    std::vector<ControlSpec> controls;
    std::vector<MenuNode> menuBar;    // shown in the menu bar
    std::vector<MenuNode> popupMenus; // hidden; popped up at the mouse
};

class Control {
  public:
    virtual ~Control() = default;
    virtual const std::string& role() const = 0;
    virtual ControlKind kind() const = 0;
    virtual Rect place() const = 0;
    virtual void setPlace(const Rect& place) = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;

    void move(int left, int top) { setPlace({left, top, place().width, place().height}); }
    void resize(int width, int height) { setPlace({place().left, place().top, width, height}); }
};

class EditBox : public Control {
  public:
    virtual Text text() const = 0;
    virtual void setText(const Text& text) = 0;
    virtual Color textColor() const = 0;
    virtual void setTextColor(Color color) = 0;
    // A key pressed while the box has the focus, with its key code (KeyEnter = 13).
    virtual void onKeyPressed(std::function<void(int keyCode)> handler) = 0;
};

class CheckBox : public Control {
  public:
    virtual bool checked() const = 0;
    virtual void setChecked(bool checked) = 0;
    // After the user's click has toggled the box; setChecked raises nothing.
    virtual void onClicked(std::function<void()> handler) = 0;
};

class Label : public Control {
  public:
    virtual Text caption() const = 0;
    virtual void setCaption(const Text& caption) = 0;
    virtual void onPressed(std::function<void()> handler) = 0; // left mouse button down
};

class PictureButton : public Control {
  public:
    virtual Bytes picture() const = 0;
    virtual void setPicture(const Bytes& picture) = 0;
    virtual void onClicked(std::function<void()> handler) = 0;
};

class Timer : public Control {
  public:
    virtual int period() const = 0;
    // Milliseconds; 0 stops the timer. Setting a period restarts the count.
    virtual void setPeriod(int periodMs) = 0;
    virtual void onTick(std::function<void()> handler) = 0;
};

class ColorPicker : public Control {
  public:
    virtual Color color() const = 0;
    virtual void setColor(Color color) = 0;
    virtual void onChanged(std::function<void(Color)> handler) = 0; // the user picked one
};

class StatusBar : public Control {
  public:
    virtual void addPane(int width) = 0;
    virtual int paneCount() const = 0;
    virtual void setPaneText(int index, const Text& text) = 0; // out of range: ignored
    virtual Text paneText(int index) const = 0;                // out of range: empty
    virtual void setPaneWidth(int index, int width) = 0;       // out of range: ignored
    virtual int paneWidth(int index) const = 0;                // out of range: 0
};

class Canvas : public Control {
  public:
    // Bytes are kept only when they decode as a picture (JPEG, BMP, icon, GIF; bytes
    // after the image's end are ignored); other bytes leave the canvas empty. Taken by
    // value: a caller that moves its bytes in leaves one copy of a big picture, not two.
    virtual void setPicture(Bytes bytes) = 0;
    virtual Bytes picture() const = 0;
    virtual Size pictureSize() const = 0; // 0 x 0 when empty
    virtual void drawText(int x, int y, const Text& text) = 0;
};

class MenuItem {
  public:
    virtual ~MenuItem() = default;
    virtual const std::string& role() const = 0;
    virtual bool checked() const = 0;
    virtual void setChecked(bool checked) = 0;
    virtual void onSelected(std::function<void()> handler) = 0;
};

enum class PositionState { Normal, Minimised, Maximised, Centred };
enum class TrayEvent { LeftClick, LeftDoubleClick, RightUp };

struct Drop {
    bool files = false; // true: `text` holds paths (one path, or each followed by CR LF)
    Text text;

    // Dropped files as the one text a drop target delivers: a single path alone,
    // several paths each followed by CR LF.
    static Drop ofFiles(const std::vector<Text>& paths)
    {
        Drop drop{true, {}};
        if (paths.size() == 1)
            drop.text = paths.front();
        else
            for (const Text& path : paths)
                drop.text += path + "\r\n";
        return drop;
    }
};

class Window {
  public:
    virtual ~Window() = default;
    virtual const std::string& role() const = 0;

    virtual Text title() const = 0;
    virtual Bytes icon() const = 0;
    virtual bool visible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual Size outerSize() const = 0;
    // What the frame, the title bar and the menu bar leave of the outer size: the area
    // the controls lie in. A control that ends past it is cut off.
    virtual Size clientSize() const = 0;
    // Reads Normal, Minimised or Maximised. Set only while visible; Centred restores
    // the window and centers it on the screen.
    virtual PositionState positionState() const = 0;
    virtual void setPositionState(PositionState state) = 0;
    // Acts once the running handler returns; destroying the main window ends the run.
    virtual void destroy() = 0;

    // Controls and menu items by role name; asking for a role the table lacks, or
    // for the wrong kind, is a programming error and throws std::logic_error.
    virtual Control& control(std::string_view role) = 0;
    virtual MenuItem& menuItem(std::string_view role) = 0;
    EditBox& editBox(std::string_view role) { return as<EditBox>(role, ControlKind::EditBox); }
    CheckBox& checkBox(std::string_view role) { return as<CheckBox>(role, ControlKind::CheckBox); }
    Label& label(std::string_view role) { return as<Label>(role, ControlKind::Label); }
    PictureButton& pictureButton(std::string_view role)
    {
        return as<PictureButton>(role, ControlKind::PictureButton);
    }
    Timer& timer(std::string_view role) { return as<Timer>(role, ControlKind::Timer); }
    ColorPicker& colorPicker(std::string_view role)
    {
        return as<ColorPicker>(role, ControlKind::ColorPicker);
    }
    StatusBar& statusBar(std::string_view role) { return as<StatusBar>(role, ControlKind::StatusBar); }
    Canvas& canvas(std::string_view role) { return as<Canvas>(role, ControlKind::Canvas); }

    // Pops up a hidden menu of the window's table at the mouse position.
    virtual void popupMenu(std::string_view role) = 0;
    // Dropped texts or files on a control are delivered to `handler`.
    virtual void bindDropTarget(std::string_view controlRole, std::function<void(const Drop&)> handler) = 0;
    // Hands files to the control as a drop of them there would: the same target gets the
    // one text Drop::ofFiles makes, through the same handling (the program was started
    // on them). No paths, nothing.
    virtual void giveFiles(std::string_view controlRole, const std::vector<Text>& paths) = 0;

    virtual void onCreated(std::function<void()> handler) = 0;
    virtual void onMoved(std::function<void()> handler) = 0; // also on minimizing
    virtual void onResized(std::function<void()> handler) = 0;
    virtual void onActivated(std::function<void()> handler) = 0;
    virtual void onTrayEvent(std::function<void(TrayEvent)> handler) = 0;
    virtual void onWillDestroy(std::function<void()> handler) = 0;

  private:
    template <class T> T& as(std::string_view role, ControlKind kind);
};

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No, Closed };

class Runtime {
  public:
    virtual ~Runtime() = default;

    // Builds a window from its table, hidden. Bind the handlers, then open() it.
    virtual Window& createWindow(const WindowSpec& design) = 0;
    // Raises the created event, then shows the window.
    virtual void open(Window& window) = 0;
    // Runs the message loop until `main` is destroyed; returns the exit status.
    virtual int run(Window& main) = 0;
    // Builds a window, lets `bind` attach its handlers, shows it modally over
    // `owner` and returns when it is closed; the window is gone afterwards. It stands
    // over the middle of its owner, inside the screen's work area; at its table's place
    // when the owner is hidden or minimised.
    virtual void showModal(Window& owner, const WindowSpec& design,
                           const std::function<void(Window&)>& bind) = 0;

    // File dialogs: the filter is display-text|pattern pairs joined by "|".
    // Nothing when cancelled or when the chosen name is empty.
    virtual std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) = 0;
    virtual std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) = 0;
    // The folder both file dialogs open in: the one last set (the programs set the
    // folder of each picture they open or save), before that the user's Pictures
    // folder, else the home folder; never the program's own folder.
    virtual void setDialogFolder(const Text& folder) = 0;
    virtual Text dialogFolder() const = 0;
    virtual Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) = 0;
    // Masked entry; nothing on Cancel.
    virtual std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) = 0;

    // Adds or replaces `owner`'s tray icon; an empty icon removes it. Its events
    // reach owner.onTrayEvent.
    virtual void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) = 0;
    virtual bool trayAvailable() const = 0;

    // A WAV clip held in memory (PCM or MPEG layer-3); returns at once; clips may overlap.
    virtual void playSound(const Bytes& wav) = 0;
    virtual void setWaitCursor(bool on) = 0;
    virtual void openUrl(const Text& address) = 0;
    // By path, no shell, no arguments, not waited for; whether it started.
    virtual bool startProgram(const Text& path) = 0;
    virtual Text programDirectory() const = 0;
};

template <class T> T& Window::as(std::string_view role, ControlKind kind)
{
    Control& c = control(role);
    if (c.kind() != kind)
        throw std::logic_error("control " + std::string(role) + " is of another kind");
    return static_cast<T&>(c);
}

} // namespace veil::platform

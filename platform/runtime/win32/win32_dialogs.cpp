#include "platform/runtime/win32/win32_dialogs.h"

#include "platform/runtime/core/chrome.h"
#include "platform/runtime/win32/win32_common.h"

#include <commdlg.h>

#include <array>
#include <cstring>

namespace veil::platform::win32 {

std::wstring fileDialogFilter(const Text& filter)
{
    std::vector<std::wstring> parts;
    std::wstring part;
    for (const wchar_t c : toWide(filter)) {
        if (c == L'|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    std::wstring list;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].empty())
            continue;
        list += parts[i];
        list += L'\0';
        list += parts[i + 1];
        list += L'\0';
    }
    if (!list.empty())
        list += L'\0';
    return list;
}

namespace {

std::wstring currentFolder()
{
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, folder.data());
    folder.resize(got < n ? got : 0);
    return folder;
}

// The password dialog: what it was given and what the user typed.
struct PasswordState {
    std::optional<Text> typed;
};

// Over the middle of the window that asks, as the message boxes are, kept inside the
// screen's work area; the template's own centring is the screen's.
void centreOverOwner(HWND dialog)
{
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT o{}, d{}, area{};
    if (owner == nullptr || !GetWindowRect(owner, &o) || !GetWindowRect(dialog, &d) ||
        !SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return;
    const Rect at =
        centredOver({o.left, o.top, o.right - o.left, o.bottom - o.top}, {d.right - d.left, d.bottom - d.top},
                    {area.left, area.top, area.right - area.left, area.bottom - area.top});
    SetWindowPos(dialog, nullptr, at.left, at.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK passwordProc(HWND dialog, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, l);
        centreOverOwner(dialog);
        HWND edit = GetDlgItem(dialog, passwordEditId);
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        SetFocus(edit);
        return FALSE; // the focus is set
    }
    case WM_COMMAND: {
        auto* state = reinterpret_cast<PasswordState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const int id = LOWORD(w);
        if (id == IDOK) {
            HWND edit = GetDlgItem(dialog, passwordEditId);
            const int length = GetWindowTextLengthW(edit);
            std::wstring typed(std::size_t(length) + 1, L'\0');
            const int got = GetWindowTextW(edit, typed.data(), length + 1);
            typed.resize(std::size_t(got > 0 ? got : 0));
            if (state != nullptr)
                state->typed = fromWide(typed);
            // What was typed leaves no copy in the dialog.
            SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

class TemplateWriter {
  public:
    void word(WORD w) { words.push_back(w); }
    void dword(DWORD d)
    {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    void text(const std::wstring& s)
    {
        for (const wchar_t c : s)
            word(WORD(c));
        word(0);
    }
    void alignDword()
    {
        if (words.size() % 2 != 0)
            word(0);
    }
    // One control: DLGITEMTEMPLATE, its class by atom, its text, no creation data.
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
              const std::wstring& title)
    {
        alignDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        word(WORD(x));
        word(WORD(y));
        word(WORD(cx));
        word(WORD(cy));
        word(id);
        word(0xFFFF);
        word(classAtom);
        text(title);
        word(0);
    }
    std::vector<WORD> words;
};

constexpr WORD buttonAtom = 0x0080;
constexpr WORD editAtom = 0x0081;
constexpr WORD staticAtom = 0x0082;

} // namespace

std::vector<WORD> passwordDialogTemplate(const Text& prompt, const Text& title)
{
    TemplateWriter t;
    // Dialog units: a quarter of the font's average width, an eighth of its height.
    t.dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    t.word(4); // controls
    t.word(0);
    t.word(0);
    t.word(200);
    t.word(74);
    t.word(0); // no menu
    t.word(0); // the dialog class
    t.text(toWide(title));
    t.word(9); // points: 12 pixels on a 96 dpi screen
    t.text(windowFontFace());
    t.item(SS_LEFT | SS_NOPREFIX, 7, 7, 186, 20, passwordPromptId, staticAtom, toWide(prompt));
    t.item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 31, 186, 13, passwordEditId, editAtom,
           L"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 86, 53, 50, 14, IDOK, buttonAtom, L"确定");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 143, 53, 50, 14, IDCANCEL, buttonAtom, L"取消");
    return t.words;
}

std::optional<Text> showFileDialog(HWND owner, bool save, const Text& title, const Text& filter,
                                   const Text& folder)
{
    const std::wstring filters = fileDialogFilter(filter);
    const std::wstring caption = toWide(title);
    const std::wstring start = toWide(folder);
    std::vector<wchar_t> name(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.empty() ? nullptr : filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = DWORD(name.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    // No title of its own: the system's default one shows.
    dialog.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    // Whatever name is typed is taken: the program tells what it cannot read, and
    // decides what an existing target means (an export replaces it).
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING | OFN_LONGNAMES;
    // Relative names (the hand-off file among them) are the program folder's, and the
    // open dialog moves the working folder to wherever the user went.
    const std::wstring working = currentFolder();
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!working.empty())
        SetCurrentDirectoryW(working.c_str());
    if (!chosen)
        return std::nullopt;
    const std::wstring path(name.data());
    if (path.empty())
        return std::nullopt;
    return storedPath(path);
}

Answer showMessageBox(HWND owner, const Text& text, const Text& title, Buttons buttons)
{
    const UINT type = (buttons == Buttons::Ok ? MB_OK : MB_YESNO) | MB_APPLMODAL;
    switch (MessageBoxW(owner, toWide(text).c_str(), toWide(title).c_str(), type)) {
    case IDOK:
        return Answer::Ok;
    case IDYES:
        return Answer::Yes;
    case IDNO:
        return Answer::No;
    default:
        return Answer::Closed;
    }
}

std::optional<Text> showPasswordDialog(HWND owner, const Text& prompt, const Text& title)
{
    const std::vector<WORD> words = passwordDialogTemplate(prompt, title);
    PasswordState state;
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                                owner, passwordProc, reinterpret_cast<LPARAM>(&state));
    if (result != IDOK)
        return std::nullopt;
    return state.typed;
}

std::optional<Color> showColorDialog(HWND owner, Color current)
{
    // The user's own colors last for the run, as the programs' other settings do.
    static std::array<COLORREF, 16> custom = [] {
        std::array<COLORREF, 16> white{};
        white.fill(RGB(255, 255, 255));
        return white;
    }();
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.rgbResult = colorRef(current);
    dialog.lpCustColors = custom.data();
    dialog.Flags = CC_RGBINIT | CC_ANYCOLOR;
    if (!ChooseColorW(&dialog))
        return std::nullopt;
    return colorOf(dialog.rgbResult);
}

} // namespace veil::platform::win32

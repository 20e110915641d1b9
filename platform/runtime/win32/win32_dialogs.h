#pragma once
// The system's modal dialogs: the common file and color dialogs, message boxes, and a
// password dialog of ours built from a template in memory. Each runs its own message
// loop, in which the program's timers keep ticking.
#include "platform/runtime/runtime.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace veil::platform::win32 {

// The "|"-joined display-text|pattern pairs as the list the file dialogs take: each
// part ended by a NUL, the list by one more. A pattern lists several as "*.jpg;*.bmp".
// A display text without its pattern is left out; empty when no pair is left.
std::wstring fileDialogFilter(const Text& filter);

// Nothing when cancelled or when the name chosen is empty. The working folder is the
// same afterwards: the open dialog may change it, whatever its flags say.
std::optional<Text> showFileDialog(HWND owner, bool save, const Text& title, const Text& filter,
                                   const Text& folder);
Answer showMessageBox(HWND owner, const Text& text, const Text& title, Buttons buttons);
// Masked entry; nothing on Cancel or when the dialog is closed.
std::optional<Text> showPasswordDialog(HWND owner, const Text& prompt, const Text& title);
std::optional<Color> showColorDialog(HWND owner, Color current);

// The password dialog's template (DLGTEMPLATE and its items), for checks.
std::vector<WORD> passwordDialogTemplate(const Text& prompt, const Text& title);
// The ids of its controls.
inline constexpr int passwordPromptId = 100;
inline constexpr int passwordEditId = 101;

} // namespace veil::platform::win32

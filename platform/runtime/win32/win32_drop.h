#pragma once
// What is dropped on a window: files by the shell's WM_DROPFILES, files and texts by
// OLE drag and drop. Either way a drop is taken by the top-level window at a point of
// its client area, so that a disabled control (which the system passes over) still
// gets what is dropped on it; the window hands it to the bound control there.
#include "platform/runtime/runtime.h"

#include <ole2.h>
#include <shellapi.h>
#include <windows.h>

#include <functional>
#include <optional>

namespace veil::platform::win32 {

// Files as one text (Drop::ofFiles); nothing when the list is empty.
std::optional<Drop> dropOf(HDROP files);
// Files first, then a Unicode text, then a text in the system's code page.
std::optional<Drop> dropOf(IDataObject* data);
// Whether the data carries something dropOf takes, without reading it.
bool carriesDrop(IDataObject* data);

// The OLE drop target of a top-level window: `accepts` says whether a bound control
// lies at a client-area point; `dropped` takes the drop there. The caller registers it
// (RegisterDragDrop) and releases it. Reference counted as COM has it.
IDropTarget* makeDropTarget(HWND window, std::function<bool(POINT)> accepts,
                            std::function<void(POINT, const Drop&)> dropped);

} // namespace veil::platform::win32

/*
 * Turns what the shell or OLE drops on a top-level window into a Drop, and supplies that window's
 * OLE drop target. dropOf(IDataObject*) tries a file list first, which it hands to dropOf(HDROP),
 * then Unicode text, then text in the system's code page, and releases each medium after reading
 * it. carriesDrop asks for the same three formats without reading them. DropTarget notes at
 * DragEnter whether the data carries a drop, answers copy or none on each move after asking
 * `accepts` about the client point, and on Drop reads the data and passes it to `dropped` only
 * when copying is allowed and the point is accepted.
 */
#include "platform/runtime/win32/win32_drop.h"

#include "platform/runtime/win32/win32_common.h"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

namespace veil::platform::win32 {

namespace {

FORMATETC formatOf(CLIPFORMAT format)
{
    // Each format is asked for as content in global memory, with any index (-1).
    return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// The characters of a global block up to its first NUL, never past its end.
template <class Char> std::basic_string<Char> textOf(HGLOBAL block)
{
    std::basic_string<Char> text;
    const auto* data = static_cast<const Char*>(GlobalLock(block));
    if (data == nullptr)
        return text;
    // Whole characters only: a 7-byte block read as wchar_t gives most = 3, so its odd byte is
    // never read.
    const std::size_t most = GlobalSize(block) / sizeof(Char);
    std::size_t length = 0;
    while (length < most && data[length] != Char(0))
        ++length;
    text.assign(data, length);
    // Only the path that locked the block unlocks it; a failed lock has already returned an empty
    // text.
    GlobalUnlock(block);
    return text;
}

class DropTarget final : public IDropTarget {
  public:
    DropTarget(HWND window, std::function<bool(POINT)> accepts,
               std::function<void(POINT, const platform::Drop&)> dropped)
        : window_(window), accepts_(std::move(accepts)), dropped_(std::move(dropped))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *out = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the caller of makeDropTarget; the Release that brings it to 0
    // deletes the object.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL at, DWORD* effect) override
    {
        // DragOver gets no data object, so whether the data carries a drop is decided here once
        // and kept in carries_.
        carries_ = carriesDrop(data);
        *effect = effectAt(at, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL at, DWORD* effect) override
    {
        *effect = effectAt(at, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        carries_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override
    {
        carries_ = false;
        const POINT point = clientPoint(at);
        const auto drop = dropOf(data);
        // On entry *effect holds what the source allows; without the copy effect, nothing is
        // delivered and the source is told none.
        if (!drop || !(*effect & DROPEFFECT_COPY) || !accepts_(point)) {
            *effect = DROPEFFECT_NONE;
            return S_OK;
        }
        *effect = DROPEFFECT_COPY;
        dropped_(point, *drop);
        return S_OK;
    }

  private:
    // Private, so only Release can delete the object.
    ~DropTarget() = default;
    POINT clientPoint(POINTL at) const
    {
        POINT point{at.x, at.y};
        ScreenToClient(window_, &point);
        return point;
    }
    // Copied, never moved: the source keeps what it dragged.
    DWORD effectAt(POINTL at, DWORD allowed) const
    {
        if (!carries_ || !(allowed & DROPEFFECT_COPY) || !accepts_(clientPoint(at)))
            return DROPEFFECT_NONE;
        return DROPEFFECT_COPY;
    }

    HWND window_;
    std::function<bool(POINT)> accepts_;
    // Within the class, Drop names IDropTarget's method.
    std::function<void(POINT, const platform::Drop&)> dropped_;
    std::atomic<ULONG> references_{1};
    bool carries_ = false;
};

} // namespace

std::optional<Drop> dropOf(HDROP files)
{
    // The index 0xFFFFFFFF asks for the number of files, not for a name.
    const UINT count = DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0);
    std::vector<Text> paths;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(files, i, nullptr, 0);
        // The length excludes the NUL, so the buffer gets one more character for it.
        std::wstring path(std::size_t(length) + 1, L'\0');
        const UINT got = DragQueryFileW(files, i, path.data(), length + 1);
        // The buffer is trimmed to what was copied; a failed query copies 0 characters, and the
        // empty path is skipped.
        path.resize(got);
        if (!path.empty())
            paths.push_back(storedPath(path));
    }
    if (paths.empty())
        return std::nullopt;
    return Drop::ofFiles(paths);
}

bool carriesDrop(IDataObject* data)
{
    if (data == nullptr)
        return false;
    // The same formats that dropOf reads, so a drag that shows copy can also be delivered.
    for (CLIPFORMAT format : {CLIPFORMAT(CF_HDROP), CLIPFORMAT(CF_UNICODETEXT), CLIPFORMAT(CF_TEXT)}) {
        FORMATETC wanted = formatOf(format);
        if (data->QueryGetData(&wanted) == S_OK)
            return true;
    }
    return false;
}

std::optional<Drop> dropOf(IDataObject* data)
{
    if (data == nullptr)
        return std::nullopt;
    STGMEDIUM medium{};
    FORMATETC files = formatOf(CF_HDROP);
    if (data->GetData(&files, &medium) == S_OK) {
        std::optional<Drop> drop;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr)
            drop = dropOf(static_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
        // A file list that yields no path falls through to the text formats, with its medium
        // already released.
        if (drop)
            return drop;
    }
    FORMATETC unicode = formatOf(CF_UNICODETEXT);
    if (data->GetData(&unicode, &medium) == S_OK) {
        std::optional<Drop> drop;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr)
            drop = Drop{false, fromWide(textOf<wchar_t>(medium.hGlobal))};
        ReleaseStgMedium(&medium);
        if (drop)
            return drop;
    }
    FORMATETC ansi = formatOf(CF_TEXT);
    if (data->GetData(&ansi, &medium) == S_OK) {
        std::optional<Drop> drop;
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
            const std::string bytes = textOf<char>(medium.hGlobal);
            std::wstring wide;
            if (!bytes.empty()) {
                // The first call only measures the text and the second one converts it; when
                // conversion fails, n is 0 and the drop is an empty text.
                const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
                wide.resize(std::size_t(std::max(n, 0)));
                if (n > 0)
                    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
            }
            drop = Drop{false, fromWide(wide)};
        }
        ReleaseStgMedium(&medium);
        // As the last format, it returns even when the medium held no global block.
        return drop;
    }
    return std::nullopt;
}

IDropTarget* makeDropTarget(HWND window, std::function<bool(POINT)> accepts,
                            std::function<void(POINT, const Drop&)> dropped)
{
    // The one reference the new target starts with belongs to the caller.
    return new DropTarget(window, std::move(accepts), std::move(dropped));
}

} // namespace veil::platform::win32

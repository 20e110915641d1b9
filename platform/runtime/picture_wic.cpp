// Pictures through the Windows Imaging Component: the kind from the content, the size
// from the first frame's header, a photo's Exif orientation, scaled to what is shown.
#include "platform/runtime/picture_wic.h"
#include "platform/runtime/exif_orientation.h"
#include "platform/runtime/jpeg_coefficients.h"

#include <wincodec.h>
#include <windows.h>

#include <cstdint>
#include <utility>

namespace veil::platform::picture {

namespace {

template <class T> class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com()
    {
        if (p_)
            p_->Release();
    }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_ = nullptr;
};

// One factory per thread, with COM started there first (the window thread already has
// it; a test thread may not).
IWICImagingFactory* factory()
{
    thread_local struct Holder {
        Holder()
        {
            const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            ownsCom = SUCCEEDED(started);
            CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                             reinterpret_cast<void**>(&wic));
        }
        ~Holder()
        {
            if (wic)
                wic->Release();
            if (ownsCom)
                CoUninitialize();
        }
        IWICImagingFactory* wic = nullptr;
        bool ownsCom = false;
    } holder;
    return holder.wic;
}

enum class Kind { Jpeg, Bmp, Icon, Gif };

// A decoder over the caller's bytes, without copying them, and its first frame.
struct Opened {
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Kind kind = Kind::Jpeg;
    UINT width = 0; // as stored, before the orientation turns it
    UINT height = 0;
    int orientation = 1; // Exif: 1 upright, 5..8 turned a quarter
    bool turned = false;
};

bool open(std::string_view bytes, Opened& o)
{
    IWICImagingFactory* wic = factory();
    if (!wic || bytes.empty() || bytes.size() > 0xFFFFFFFFu)
        return false;
    if (FAILED(wic->CreateStream(o.stream.out())) ||
        FAILED(o.stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                              DWORD(bytes.size()))))
        return false;
    if (FAILED(wic->CreateDecoderFromStream(o.stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                            o.decoder.out())))
        return false;
    GUID container{};
    if (FAILED(o.decoder->GetContainerFormat(&container)))
        return false;
    if (IsEqualGUID(container, GUID_ContainerFormatJpeg))
        o.kind = Kind::Jpeg;
    else if (IsEqualGUID(container, GUID_ContainerFormatBmp))
        o.kind = Kind::Bmp;
    else if (IsEqualGUID(container, GUID_ContainerFormatIco))
        o.kind = Kind::Icon;
    else if (IsEqualGUID(container, GUID_ContainerFormatGif))
        o.kind = Kind::Gif;
    else
        return false; // PNG, TIFF and the rest are not pictures here
    if (FAILED(o.decoder->GetFrame(0, o.frame.out())) || FAILED(o.frame->GetSize(&o.width, &o.height)))
        return false;
    if (o.width == 0 || o.height == 0)
        return false;
    // A JPEG decodes at down to an eighth of its size, so the limit holds for what is
    // kept, not the full picture, and for the coefficients a progressive one keeps.
    const std::uint64_t reduction = o.kind == Kind::Jpeg ? 8 : 1;
    const std::uint64_t w = (o.width + reduction - 1) / reduction;
    const std::uint64_t h = (o.height + reduction - 1) / reduction;
    const std::uint64_t limit = std::uint64_t(allocationLimit());
    if (w * h * 4 > limit)
        return false;
    // A progressive JPEG's decoder keeps all its coefficients at full size.
    if (o.kind == Kind::Jpeg && jpegCoefficientBytes(bytes) > limit)
        return false;
    if (o.kind == Kind::Jpeg)
        o.orientation = exifOrientation(bytes);
    o.turned = o.orientation >= 5 && o.orientation <= 8;
    return true;
}

// The picture as shown: the orientation tag's turn or mirror applied to the pixels as
// stored. Done here rather than by the imaging component's flip-rotator, which not
// every implementation turns by a quarter (Wine's does not).
Pixels oriented(Pixels stored, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return stored;
    const int w = stored.width;
    const int h = stored.height;
    const bool turned = orientation >= 5;
    Pixels shown;
    shown.width = turned ? h : w;
    shown.height = turned ? w : h;
    shown.bgra.resize(stored.bgra.size());
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            // Where the pixel shown at x, y lies in the stored picture.
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2: // mirrored
                sx = w - 1 - x;
                break;
            case 3: // upside down
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4: // mirrored upside down
                sy = h - 1 - y;
                break;
            case 5: // mirrored and turned a quarter
                sx = y;
                sy = x;
                break;
            case 6: // turned a quarter clockwise
                sx = y;
                sy = h - 1 - x;
                break;
            case 7: // mirrored and turned a quarter back
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8: // turned a quarter back
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            shown.bgra[std::size_t(y) * std::size_t(shown.width) + std::size_t(x)] =
                stored.bgra[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
        }
    return shown;
}

} // namespace

std::optional<Size> probe(std::string_view bytes)
{
    Opened o;
    if (!open(bytes, o))
        return std::nullopt;
    // The size as shown.
    return o.turned ? Size{int(o.height), int(o.width)} : Size{int(o.width), int(o.height)};
}

Pixels decodePixels(std::string_view bytes, Size scaledTo)
{
    Opened o;
    if (!open(bytes, o))
        return {};
    IWICImagingFactory* wic = factory();
    IWICBitmapSource* source = o.frame.get();
    // The scale applies to the picture as stored, the turn after it.
    UINT width = o.width;
    UINT height = o.height;
    if (scaledTo.width > 0 && scaledTo.height > 0) {
        width = UINT(o.turned ? scaledTo.height : scaledTo.width);
        height = UINT(o.turned ? scaledTo.width : scaledTo.height);
    } else if (std::uint64_t(width) * height * 4 > std::uint64_t(allocationLimit())) {
        return {}; // whole, it passes the limit
    }
    Com<IWICBitmapScaler> scaler;
    if (width != o.width || height != o.height) {
        if (FAILED(wic->CreateBitmapScaler(scaler.out())) ||
            FAILED(scaler->Initialize(source, width, height, WICBitmapInterpolationModeFant)))
            return {};
        source = scaler.get();
    }
    Com<IWICFormatConverter> converter;
    if (FAILED(wic->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(source, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return {};
    Pixels pixels;
    pixels.width = int(width);
    pixels.height = int(height);
    try {
        pixels.bgra.resize(std::size_t(width) * height);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (FAILED(converter->CopyPixels(nullptr, width * 4, UINT(pixels.bgra.size() * 4),
                                     reinterpret_cast<BYTE*>(pixels.bgra.data()))))
        return {};
    if (o.kind != Kind::Jpeg)
        return pixels;
    try {
        return oriented(std::move(pixels), o.orientation);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace veil::platform::picture

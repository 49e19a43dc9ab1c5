#include "platform/win32/win32_screen_capture.h"

#include <algorithm>
#include <memory>
#include <type_traits>

#include <windows.h>

namespace velmora::platform::win32 {
namespace {

struct ScreenDcRelease {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct DcDelete {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ObjectDelete {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDelete>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDelete>;

// Puts a bitmap into a device context for the life of this object.
class Selection {
public:
    Selection(HDC dc, HBITMAP bitmap) : dc_(dc), previous_(SelectObject(dc, bitmap)) {}
    ~Selection() { SelectObject(dc_, previous_); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

} // namespace

std::optional<ScreenPixels> Win32ScreenCapture::capture(const ScreenRect& area) const
{
    const std::optional<ScreenSize> screen = primary_screen_size();
    if (area.width() <= 0 || area.height() <= 0 || !screen) {
        return std::nullopt;
    }
    const ScreenDc screen_dc(GetDC(nullptr));
    if (!screen_dc) {
        return std::nullopt;
    }
    const MemoryDc memory(CreateCompatibleDC(screen_dc.get()));
    const Bitmap bitmap(memory ? CreateCompatibleBitmap(screen_dc.get(), area.width(), area.height()) : nullptr);
    if (!bitmap) {
        return std::nullopt;
    }
    {
        const Selection selected(memory.get(), bitmap.get());
        if (!selected.ok() || !PatBlt(memory.get(), 0, 0, area.width(), area.height(), BLACKNESS)) {
            return std::nullopt;
        }
        const int left = std::max(area.left, 0);
        const int top = std::max(area.top, 0);
        const int right = std::min(area.right, screen->width);
        const int bottom = std::min(area.bottom, screen->height);
        if (left < right && top < bottom &&
            !BitBlt(memory.get(), left - area.left, top - area.top, right - left, bottom - top, screen_dc.get(), left,
                    top, SRCCOPY)) {
            return std::nullopt;
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = area.width();
    info.bmiHeader.biHeight = -area.height(); // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ScreenPixels captured{area.width(), area.height(), {}};
    captured.pixels.resize(static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()));
    const int rows = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(area.height()), captured.pixels.data(),
                               &info, DIB_RGB_COLORS);
    if (rows != area.height()) {
        return std::nullopt;
    }
    // GetDIBits leaves the fourth byte undefined: every captured pixel is opaque.
    for (std::uint32_t& pixel : captured.pixels) {
        pixel |= 0xFF000000U;
    }
    return captured;
}

std::optional<ScreenSize> Win32ScreenCapture::primary_screen_size() const
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return ScreenSize{width, height};
}

} // namespace velmora::platform::win32

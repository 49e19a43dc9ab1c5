#include "platform/win32/win32_printer_dc.h"
#include "platform/win_error.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include <windows.h>

namespace velmora::platform::win32 {
namespace win32_printer_dc_test {

// A white 32-bit bitmap of 8 x 4 pixels standing for a printer page, selected in a memory device context that
// the device context object owns and deletes before the bitmap goes.
struct MemoryPage {
    HBITMAP bitmap = nullptr;
    HDC context = CreateCompatibleDC(nullptr);

    MemoryPage()
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = 8;
        info.bmiHeader.biHeight = -4;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(context, bitmap);
        PatBlt(context, 0, 0, 8, 4, WHITENESS);
    }
    ~MemoryPage() { DeleteObject(bitmap); }
};

TEST(Win32DeviceContext, DrawsAnRgbPictureWithOddRowsAtItsPlaceInDevicePixels)
{
    MemoryPage page;
    // Three pixels a row (nine bytes, padded to twelve by the picture's stride), two rows.
    const std::array<std::uint8_t, 24> bytes{
        255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, //
        10, 20, 30, 40, 50, 60, 70, 80, 90, 9, 9, 9};
    const RgbPixels picture{.width = 3, .height = 2, .stride = 12, .bytes = bytes};
    {
        const HDC drawn_on = page.context;
        Win32DeviceContext context(reinterpret_cast<std::uintptr_t>(drawn_on));
        EXPECT_EQ(context.device_caps(BITSPIXEL), 32);
        context.draw_image(picture, DeviceRect{.x = 4, .y = 1, .width = 3, .height = 2});
        GdiFlush();
        EXPECT_EQ(GetPixel(drawn_on, 4, 1), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(drawn_on, 5, 1), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(drawn_on, 6, 1), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(drawn_on, 4, 2), RGB(10, 20, 30));
        EXPECT_EQ(GetPixel(drawn_on, 6, 2), RGB(70, 80, 90));
        EXPECT_EQ(GetPixel(drawn_on, 3, 1), RGB(255, 255, 255)) << "nothing drawn left of the target";
        EXPECT_EQ(GetPixel(drawn_on, 7, 2), RGB(255, 255, 255)) << "nor right of it";
        EXPECT_EQ(GetPixel(drawn_on, 4, 3), RGB(255, 255, 255)) << "nor under it";
    }
    const RgbPixels short_of_bytes{.width = 3, .height = 3, .stride = 12, .bytes = bytes};
    EXPECT_THROW(dib_rows(short_of_bytes), std::invalid_argument);
}

TEST(Win32PrinterDevices, AMissingPrinterHasNoDeviceContext)
{
    Win32PrinterDevices devices;
    EXPECT_THROW(devices.create_printer_dc("Velmora absent printer"), WinError);
    try {
        devices.create_dc("Velmora absent printer", DevMode{.paper_size = 0, .paper_length = 1450,
                                                            .fields = DM_PAPERSIZE | DM_PAPERLENGTH});
        ADD_FAILURE() << "a context for a missing printer";
    } catch (const WinError& error) {
        EXPECT_EQ(error.code(), ERROR_INVALID_PRINTER_NAME) << error.what();
    }
}

} // namespace win32_printer_dc_test
} // namespace velmora::platform::win32

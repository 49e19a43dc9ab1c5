#pragma once

// Printer device contexts of the Windows drivers (GDI): a context with the printer's own settings or with a
// paper size and length set in its DEVMODE, the document and its pages, a 24-bit picture drawn as a
// device-independent bitmap, and the escape that hands bytes to the device unchanged (the cutter command).

#include <cstdint>
#include <vector>

#include "platform/printer_dc.h"

namespace velmora::platform::win32 {

// A device context (HDC) this object deletes when destroyed.
class Win32DeviceContext final : public DeviceContext {
public:
    explicit Win32DeviceContext(std::uintptr_t device_context);
    ~Win32DeviceContext() override;
    Win32DeviceContext(const Win32DeviceContext&) = delete;
    Win32DeviceContext& operator=(const Win32DeviceContext&) = delete;

    int device_caps(int index) override;
    void start_doc(const std::string& doc_name) override;
    void start_page() override;
    void draw_image(const RgbPixels& rgb, const DeviceRect& target) override;
    int escape(int code, std::string_view input) override;
    void end_page() override;
    void end_doc() override;

private:
    std::uintptr_t context_;
    bool doc_open_ = false;
};

class Win32PrinterDevices final : public PrinterDevices {
public:
    std::unique_ptr<DeviceContext> create_printer_dc(const std::string& printer_name) override;
    // The printer's own DEVMODE with the paper size, paper length and fields of `devmode` set over it.
    std::unique_ptr<DeviceContext> create_dc(const std::string& printer_name, const DevMode& devmode) override;
};

// The rows of a 24-bit device-independent bitmap (blue, green, red, each row padded to four bytes), top row
// first, for a picture of red, green, blue rows.
std::vector<std::uint8_t> dib_rows(const RgbPixels& rgb);

} // namespace velmora::platform::win32

#pragma once

// A printer device context of the Windows driver (GDI), as the image printing code uses it. Every failing call
// throws `WinError`. The context is deleted (DeleteDC) when the object is destroyed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/spooler.h"

namespace velmora::platform {

// GetDeviceCaps indexes.
inline constexpr int WIN_HORZSIZE = 4;
inline constexpr int WIN_HORZRES = 8;
inline constexpr int WIN_VERTRES = 10;
inline constexpr int WIN_LOGPIXELSX = 88;
inline constexpr int WIN_LOGPIXELSY = 90;
inline constexpr int WIN_PHYSICALWIDTH = 110;
inline constexpr int WIN_PHYSICALOFFSETX = 112;
inline constexpr int WIN_PHYSICALOFFSETY = 113;
// Printer escape that hands bytes to the device unchanged.
inline constexpr int WIN_PASSTHROUGH = 19;

// A 24-bit picture the caller keeps alive for the call: `height` rows of `stride` bytes from the top, three bytes
// per pixel in the order red, green, blue.
struct RgbPixels {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::span<const std::uint8_t> bytes{};
};

// A rectangle in device pixels.
struct DeviceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const DeviceRect&) const = default;
};

class DeviceContext {
public:
    virtual ~DeviceContext() = default;

    virtual int device_caps(int index) = 0;
    virtual void start_doc(const std::string& doc_name) = 0;
    virtual void start_page() = 0;
    // Draws a 24-bit RGB picture as a device-independent bitmap into `target` (device pixels).
    virtual void draw_image(const RgbPixels& rgb, const DeviceRect& target) = 0;
    // Escape(code, input); answers the driver's result.
    virtual int escape(int code, std::string_view input) = 0;
    virtual void end_page() = 0;
    virtual void end_doc() = 0;
};

class PrinterDevices {
public:
    virtual ~PrinterDevices() = default;

    // CreateDC + CreatePrinterDC for a printer name, with the printer's own settings.
    virtual std::unique_ptr<DeviceContext> create_printer_dc(const std::string& printer_name) = 0;
    // CreateDC for a printer name with the given DEVMODE (no driver name, no output port).
    virtual std::unique_ptr<DeviceContext> create_dc(const std::string& printer_name, const DevMode& devmode) = 0;
};

// The printer device contexts of this machine: GDI on Windows, the desk's recorded contexts on the simulated desk.
std::shared_ptr<PrinterDevices> make_printer_devices();

} // namespace velmora::platform

#include "platform/win32/win32_printer_dc.h"

#include <stdexcept>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <winspool.h>

namespace velmora::platform::win32 {
namespace {

HDC dc_of(std::uintptr_t context)
{
    return reinterpret_cast<HDC>(context);
}

std::unique_ptr<DeviceContext> owned(HDC context, std::string_view call)
{
    if (context == nullptr) {
        throw last_error(call);
    }
    return std::make_unique<Win32DeviceContext>(reinterpret_cast<std::uintptr_t>(context));
}

class OpenedPrinter {
public:
    explicit OpenedPrinter(std::wstring& name)
    {
        if (!OpenPrinterW(name.data(), &handle_, nullptr)) {
            throw last_error("OpenPrinter");
        }
    }
    ~OpenedPrinter() { ClosePrinter(handle_); }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

} // namespace

std::vector<std::uint8_t> dib_rows(const RgbPixels& rgb)
{
    if (rgb.width < 0 || rgb.height < 0 || rgb.stride < rgb.width * 3
        || rgb.bytes.size() < static_cast<std::size_t>(rgb.stride) * static_cast<std::size_t>(rgb.height)) {
        throw std::invalid_argument("the picture's bytes do not cover its size");
    }
    const auto width = static_cast<std::size_t>(rgb.width);
    const std::size_t row_bytes = (width * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(rgb.height));
    for (std::size_t row = 0; row < static_cast<std::size_t>(rgb.height); ++row) {
        const std::uint8_t* from = rgb.bytes.data() + row * static_cast<std::size_t>(rgb.stride);
        std::uint8_t* to = rows.data() + row * row_bytes;
        for (std::size_t pixel = 0; pixel < width; ++pixel) {
            to[pixel * 3] = from[pixel * 3 + 2];
            to[pixel * 3 + 1] = from[pixel * 3 + 1];
            to[pixel * 3 + 2] = from[pixel * 3];
        }
    }
    return rows;
}

Win32DeviceContext::Win32DeviceContext(std::uintptr_t device_context)
    : context_(device_context)
{
}

Win32DeviceContext::~Win32DeviceContext()
{
    if (doc_open_) {
        AbortDoc(dc_of(context_));
    }
    DeleteDC(dc_of(context_));
}

int Win32DeviceContext::device_caps(int index)
{
    return GetDeviceCaps(dc_of(context_), index);
}

void Win32DeviceContext::start_doc(const std::string& doc_name)
{
    const std::wstring name = widen(doc_name);
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = name.c_str();
    if (StartDocW(dc_of(context_), &document) <= 0) {
        throw last_error("StartDoc");
    }
    doc_open_ = true;
}

void Win32DeviceContext::start_page()
{
    if (StartPage(dc_of(context_)) <= 0) {
        throw last_error("StartPage");
    }
}

void Win32DeviceContext::draw_image(const RgbPixels& rgb, const DeviceRect& target)
{
    const std::vector<std::uint8_t> rows = dib_rows(rgb);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = rgb.width;
    // Negative: the rows run from the top.
    info.bmiHeader.biHeight = -rgb.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = StretchDIBits(dc_of(context_), target.x, target.y, target.width, target.height, 0, 0, rgb.width,
                                    rgb.height, rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    if (lines <= 0) {
        throw last_error("StretchDIBits");
    }
}

int Win32DeviceContext::escape(int code, std::string_view input)
{
    return Escape(dc_of(context_), code, static_cast<int>(input.size()), input.data(), nullptr);
}

void Win32DeviceContext::end_page()
{
    if (EndPage(dc_of(context_)) <= 0) {
        throw last_error("EndPage");
    }
}

void Win32DeviceContext::end_doc()
{
    doc_open_ = false;
    if (EndDoc(dc_of(context_)) <= 0) {
        throw last_error("EndDoc");
    }
}

std::unique_ptr<DeviceContext> Win32PrinterDevices::create_printer_dc(const std::string& printer_name)
{
    return owned(CreateDCW(L"WINSPOOL", widen(printer_name).c_str(), nullptr, nullptr), "CreateDC");
}

std::unique_ptr<DeviceContext> Win32PrinterDevices::create_dc(const std::string& printer_name, const DevMode& devmode)
{
    std::wstring name = widen(printer_name);
    const OpenedPrinter printer(name);
    const LONG size = DocumentPropertiesW(nullptr, printer.get(), name.data(), nullptr, nullptr, 0);
    if (size <= 0) {
        throw last_error("DocumentProperties");
    }
    // DEVMODEW holds no pointer; a buffer of its alignment carries the driver's extra bytes after it.
    std::vector<DEVMODEW> buffer((static_cast<std::size_t>(size) + sizeof(DEVMODEW) - 1) / sizeof(DEVMODEW));
    DEVMODEW* mode = buffer.data();
    if (DocumentPropertiesW(nullptr, printer.get(), name.data(), mode, nullptr, DM_OUT_BUFFER) != IDOK) {
        throw last_error("DocumentProperties");
    }
    mode->dmPaperSize = static_cast<short>(devmode.paper_size);
    mode->dmPaperLength = static_cast<short>(devmode.paper_length);
    mode->dmFields |= devmode.fields;
    if (DocumentPropertiesW(nullptr, printer.get(), name.data(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        throw last_error("DocumentProperties");
    }
    return owned(CreateDCW(nullptr, name.c_str(), nullptr, mode), "CreateDC");
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<PrinterDevices> make_printer_devices()
{
    return std::make_shared<win32::Win32PrinterDevices>();
}

} // namespace velmora::platform

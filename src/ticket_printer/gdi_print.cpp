/*
 * Prints a ticket image through the printer's driver as a document of one page. print_image reads
 * the resolution and printable width from a first device context, fits the image to that width,
 * then tries to swap the context for one created with the image's height in its settings. That
 * swap and the final cut are optional steps: their exceptions are logged at debug level and
 * printing goes on. Other exceptions reach the caller.
 */
#include "ticket_printer/gdi_print.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include <QRect>

#include "core/log.h"
#include "core/text_cap.h"
#include "platform/qt/printer_dc_image.h"

namespace velmora::ticket_printer::gdi {

namespace {

constexpr double MM_PER_INCH = 25.4;

int caps_or(platform::DeviceContext& dc, int index, int fallback)
{
    const int value = dc.device_caps(index);
    // Zero is taken to mean that the driver reports no value.
    return value != 0 ? value : fallback;
}

// The printer's DEVMODE as its level-2 information gives it; the printer is closed before this returns.
std::optional<platform::DevMode> printer_devmode(platform::Spooler& spooler, const std::string& printer_name)
{
    const std::unique_ptr<platform::PrinterHandle> printer = spooler.open_printer(printer_name);
    if (!printer) {
        throw std::runtime_error("no handle for printer " + printer_name);
    }
    return printer->info2().devmode;
}

} // namespace

QSize fitted_size(QSize image, int printable_width)
{
    if (printable_width == 0 || image.width() == printable_width) {
        return image;
    }
    // The image is enlarged as well as reduced: 576 x 900 on 288 printable pixels becomes 288 x
    // 450. The width must not be zero, which print_image ensures by refusing null images.
    const double ratio = static_cast<double>(printable_width) / image.width();
    return {printable_width, std::max(1, static_cast<int>(image.height() * ratio))};
}

int page_length_tenths_mm(int height_px, int dpi_y)
{
    // An inch is 254 tenths of a millimetre, so 812 px at 203 dpi is 4 inches, or 1016. The result
    // is never below 10, which is 1 mm.
    return std::max(10, static_cast<int>(height_px * 254.0 / std::max(dpi_y, 1)));
}

int left_offset_px(double left_offset_mm, int dpi_x)
{
    // 2 mm at 203 dpi is 15.98, cut to 15 px; a negative offset shifts the image to the left.
    return static_cast<int>(left_offset_mm / MM_PER_INCH * dpi_x);
}

namespace detail {

std::unique_ptr<platform::DeviceContext> printer_dc_with_height(const GdiDevices& devices,
                                                                const std::string& printer_name, int height_px,
                                                                int dpi_y)
{
    try {
        if (!devices.spooler || !devices.devices) {
            // Caught below like any other failure here, so the caller only has to check for a null
            // context.
            throw std::invalid_argument("no spooler or printer devices");
        }
        const int page_length = page_length_tenths_mm(height_px, dpi_y);
        std::optional<platform::DevMode> devmode = printer_devmode(*devices.spooler, printer_name);
        if (!devmode) {
            return nullptr;
        }
        devmode->paper_size = 0;
        devmode->paper_length = page_length;
        devmode->fields |= platform::WIN_DM_PAPERSIZE;
        return devices.devices->create_dc(printer_name, *devmode);
    } catch (const std::exception& error) {
        core::logger("velmora")->debug("[GDI] DEVMODE height failed: {}", core::capped_for_log(error.what()));
        return nullptr;
    }
}

void try_passthrough_cut(platform::DeviceContext& dc)
{
    try {
        // Runs after the image has been drawn, so a driver that refuses the escape costs the cut
        // and not the ticket.
        dc.escape(platform::WIN_PASSTHROUGH, PASSTHROUGH_CUT);
    } catch (const std::exception& error) {
        core::logger("velmora")->debug("[GDI] PASSTHROUGH cut: {}", core::capped_for_log(error.what()));
    }
}

} // namespace detail

void print_image(const GdiDevices& devices, const std::string& printer_name, const QImage& img,
                 double left_offset_mm)
{
    // Only the devices are required; without a spooler the height step returns null and the first
    // context is used.
    if (!devices.devices) {
        throw std::invalid_argument("no printer devices to print on");
    }
    if (img.isNull()) {
        throw std::invalid_argument("no image to print");
    }
    std::unique_ptr<platform::DeviceContext> dc = devices.devices->create_printer_dc(printer_name);
    if (!dc) {
        throw std::runtime_error("no device context for printer " + printer_name);
    }
    const int dpi_x = caps_or(*dc, platform::WIN_LOGPIXELSX, DEFAULT_DPI);
    const int dpi_y = caps_or(*dc, platform::WIN_LOGPIXELSY, DEFAULT_DPI);
    // Read without a fallback, because fitted_size takes 0 as leaving the image at its own size.
    const int printable_width = dc->device_caps(platform::WIN_HORZRES);

    QImage page = img;
    if (const QSize size = fitted_size(img.size(), printable_width); size != img.size()) {
        // The fast mode copies existing pixels without blending, so the edges of text and QR
        // modules gain no new greys.
        page = img.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (page.isNull()) {
            throw std::runtime_error("cannot scale the ticket image");
        }
    }
    // Comes after scaling, because the page length is worked out from the height in printer
    // pixels.
    if (auto sized = detail::printer_dc_with_height(devices, printer_name, page.height(), dpi_y)) {
        dc = std::move(sized); // the first context is deleted here
    }
    const int x0 = left_offset_px(left_offset_mm, dpi_x);

    // From here on the context is deleted whatever happens: `dc` owns it.
    dc->start_doc(std::string(GDI_DOC_NAME));
    dc->start_page();
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        throw std::runtime_error("cannot convert the ticket image to RGB");
    }
    // The target has the image's own size, one image pixel to one printer pixel, so x0 is the only
    // adjustment left.
    platform::draw_image(*dc, rgb, QRect(x0, 0, rgb.width(), rgb.height()));
    detail::try_passthrough_cut(*dc);
    dc->end_page();
    dc->end_doc();
    core::logger("velmora")->info("[GDI] image ticket sent to {} ({}x{} px)", core::capped_for_log(printer_name),
                                  page.width(), page.height());
}

} // namespace velmora::ticket_printer::gdi

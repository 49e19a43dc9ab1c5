#pragma once

// The single entry point through which an application prints a receipt ticket. The printer configuration is
// read again at every print, the ticket is rendered with the back-end it names ("gdi": an image printed through
// the driver; "escpos_legacy": ESC/POS with raster QR codes; anything else: ESC/POS at the measured paper
// width), sent, and a failure goes to the failure policy, which may allow one retry. Production prints are
// serialised by one lock held for the whole attempt, the policy's calls included; test prints bypass the lock
// and the policy. No print function throws. Log lines go to the logger "velmora" with the tag "[PRINT]".

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QImage>
#include <nlohmann/json.hpp>

#include "ticket_printer/gdi_print.h"
#include "ticket_printer/model.h"
#include "ticket_printer/policy.h"
#include "ticket_printer/winspool.h"

namespace velmora::ticket_printer {

inline constexpr std::string_view BACKEND_GDI = "gdi";
inline constexpr std::string_view BACKEND_ESCPOS_LEGACY = "escpos_legacy";
inline constexpr std::string_view BACKEND_ESCPOS = "escpos";

// The image back-end: renders a ticket as an 8-bit grey image and prints it through the driver.
class ImageBackend {
public:
    virtual ~ImageBackend() = default;
    virtual QImage render(const Ticket& ticket, double scale) = 0;
    // Throws the driver's error when the image cannot be printed.
    virtual void print_image(const std::string& printer, const QImage& image, double left_offset_mm) = 0;
};

// The library's image renderer at its default width, printing through the given driver devices.
class GdiImageBackend final : public ImageBackend {
public:
    explicit GdiImageBackend(gdi::GdiDevices devices);

    QImage render(const Ticket& ticket, double scale) override;
    void print_image(const std::string& printer, const QImage& image, double left_offset_mm) override;

private:
    gdi::GdiDevices devices_;
};

// The image back-end of this machine: the folder spooler's printer device contexts.
std::shared_ptr<ImageBackend> default_image_backend();

using ConfigProvider = std::function<PrinterConfig()>;

struct PrintServiceOptions {
    policy::Reporter reporter{};
    policy::ReconfigureCallback reconfigure_cb{};
    // Travels with every failure diagnostic; null counts as an empty object.
    nlohmann::ordered_json app_info{};
    // Null: default_spooler_access(). The failure policy uses the same object.
    std::shared_ptr<SpoolerAccess> io{};
    // Null: default_image_backend().
    std::shared_ptr<ImageBackend> gdi_module{};
};

struct TestPrintOptions {
    std::string backend = std::string(BACKEND_ESCPOS);
    double scale = 1.0;
    double left_offset_mm = 0.0;
    // The ticket branding settings handed to make_test_ticket; null: none.
    nlohmann::json branding{};
};

class PrintService {
public:
    // `get_config` is called at every print, outside any error trap: it must not throw (a throw is still
    // caught, logged and answered false).
    explicit PrintService(ConfigProvider get_config, PrintServiceOptions options = {});
    PrintService(const PrintService&) = delete;
    PrintService& operator=(const PrintService&) = delete;

    // True when the printer accepted the ticket; false when printing is disabled, no printer is configured or
    // the print failed after the policy gave up. Waits for a production print under way. Never throws.
    bool print_ticket(const Ticket& ticket);

    // Prints the last remembered ticket again as print_ticket does; false when there is none. Never throws.
    bool reprint_last();

    // Prints the test ticket on `printer_name`, even when printing is disabled, without the lock, the policy or
    // remembering it: (true, nothing) or (false, the error text). Never throws.
    std::pair<bool, std::optional<std::string>> print_test(
        const std::string& printer_name, const TestPrintOptions& options = {});

    // True once a ticket has been remembered. Does not wait for a print under way.
    bool has_last_ticket() const;

private:
    bool print_with_policy(const Ticket& ticket, const PrinterConfig& config);
    void render_and_send(const Ticket& ticket, const PrinterConfig& config);
    void remember(std::shared_ptr<const Ticket> ticket);
    std::shared_ptr<const Ticket> last_ticket() const;

    ConfigProvider get_config_;
    std::shared_ptr<SpoolerAccess> io_;
    std::shared_ptr<ImageBackend> gdi_;
    nlohmann::ordered_json app_info_;
    policy::FailurePolicy policy_;
    // Serialises production prints; held for a whole policy loop. The policy is touched only under it.
    std::mutex lock_;
    // Guards only the remembered ticket, so that has_last_ticket never waits for a print.
    mutable std::mutex last_mutex_;
    std::shared_ptr<const Ticket> last_ticket_;
};

} // namespace velmora::ticket_printer

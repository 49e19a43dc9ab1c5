#pragma once

// Where posology labels meet the printer driver: the printable area and resolution the driver reports (no paper
// format of ours is ever imposed), one print job "Velmora posologie" of one page per label with the image at the
// device origin, the printing of a planned line, the test label, and which installed printers are label
// printers. Nothing is kept between calls; the functions run on the GUI thread and on print workers at once.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>

#include <nlohmann/json.hpp>

#include "trevalix/label_records.h"

namespace velmora::platform {
class PrinterDevices;
}

namespace velmora::trevalix {

inline constexpr const char* LABEL_JOB_NAME = "Velmora posologie";

// A failed label print. `kind()` is a stable name made of letters and digits, fit for a statistic; the message
// is for the log and the screen.
class LabelPrintError : public std::runtime_error {
public:
    LabelPrintError(std::string kind, const std::string& message);
    const std::string& kind() const noexcept { return kind_; }

private:
    std::string kind_;
};

struct PrintableArea {
    int width_px = 0;
    int height_px = 0;
    int dpi = DEFAULT_DPI;
};

class LabelIo {
public:
    virtual ~LabelIo() = default;
    // Throws LabelPrintError.
    virtual PrintableArea printable_area(const std::string& printer_name) = 0;
    // One job of one page; throws LabelPrintError.
    virtual void print_image(const std::string& printer_name, const QImage& grey) = 0;
};

// The label device over the driver's device contexts (created without any DEVMODE).
class DriverLabelIo final : public LabelIo {
public:
    explicit DriverLabelIo(std::shared_ptr<platform::PrinterDevices> devices);
    PrintableArea printable_area(const std::string& printer_name) override;
    void print_image(const std::string& printer_name, const QImage& grey) override;

private:
    std::shared_ptr<platform::PrinterDevices> devices_;
};

// The driver's printable area as a layout with the overrides; the default geometry with the overrides, and a
// warning, when it cannot be read.
LabelLayout layout_for_printer(const std::string& printer_name, LabelIo& io, const LayoutOverrides& overrides = {});

// The render report of the last label sent, with "tier" and "pages" of the plan.
using PrintResult = nlohmann::ordered_json;

// Plans the line, renders and sends each label as its own job; the first failure stops the rest and reaches the
// caller. Without a layout the driver's geometry is read first. An empty printer name fails before any device
// call.
PrintResult print_label(const std::string& printer_name, const LabelSpec& spec, LabelIo& io,
                        const std::optional<LabelLayout>& layout = std::nullopt);

// The test label (fixed texts, the pharmacy's name, today's `date` as dd/mm/yyyy).
PrintResult print_test_label(const std::string& printer_name, LabelIo& io, const std::string& date,
                             const std::string& pharmacie = {},
                             const std::optional<LabelLayout>& layout = std::nullopt);

bool is_label_printer(const std::string& name);
// The label printers among `printers`, in order, duplicates kept.
std::vector<std::string> label_printers_among(const std::vector<std::string>& printers);
// The only label printer among `printers`, or nothing when there are none or several.
std::optional<std::string> pick_label_printer(const std::vector<std::string>& printers);

} // namespace velmora::trevalix

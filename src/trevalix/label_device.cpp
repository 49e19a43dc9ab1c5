#include "trevalix/label_device.h"

#include <algorithm>

#include <QRect>
#include <QString>

#include "core/text_cap.h"
#include "platform/printer_dc.h"
#include "platform/qt/printer_dc_image.h"
#include "platform/win_error.h"
#include "trevalix/label_plan.h"
#include "trevalix/label_render.h"
#include "trevalix/label_text_fit.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

std::string after_last_backslash(const std::string& name)
{
    const auto slash = name.rfind('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

template <class Call>
auto driver_call(Call&& call)
{
    try {
        return call();
    } catch (const platform::WinError& error) {
        throw LabelPrintError("WinError" + std::to_string(error.code()), error.what());
    }
}

} // namespace

LabelPrintError::LabelPrintError(std::string kind, const std::string& message)
    : std::runtime_error(message)
    , kind_(std::move(kind))
{
}

DriverLabelIo::DriverLabelIo(std::shared_ptr<platform::PrinterDevices> devices)
    : devices_(std::move(devices))
{
}

PrintableArea DriverLabelIo::printable_area(const std::string& printer_name)
{
    return driver_call([&] {
        const auto dc = devices_->create_printer_dc(printer_name);
        const int width = dc->device_caps(platform::WIN_HORZRES);
        const int height = dc->device_caps(platform::WIN_VERTRES);
        const int dpi = dc->device_caps(platform::WIN_LOGPIXELSX);
        if (width == 0 || height == 0) {
            throw LabelPrintError("PrintableAreaUnknown", "zone imprimable inconnue (HORZRES/VERTRES = 0)");
        }
        return PrintableArea{width, height, dpi == 0 ? DEFAULT_DPI : dpi};
    });
}

void DriverLabelIo::print_image(const std::string& printer_name, const QImage& grey)
{
    driver_call([&] {
        const auto dc = devices_->create_printer_dc(printer_name);
        dc->start_doc(LABEL_JOB_NAME);
        dc->start_page();
        const QImage rgb = grey.convertToFormat(QImage::Format_RGB888);
        platform::draw_image(*dc, rgb, QRect(0, 0, rgb.width(), rgb.height()));
        dc->end_page();
        dc->end_doc();
        return 0;
    });
}

LabelLayout layout_for_printer(const std::string& printer_name, LabelIo& io, const LayoutOverrides& overrides)
{
    try {
        const PrintableArea area = io.printable_area(printer_name);
        const LabelLayout layout = LabelLayout::from_printable(area.width_px, area.height_px, area.dpi, overrides);
        trevalix_log()->info("[LABEL] zone imprimable {} : {}×{} px à {} dpi ({:.1f}×{:.1f} mm, {} lignes)",
                             core::capped_for_log(after_last_backslash(printer_name)), area.width_px, area.height_px,
                             layout.dpi, layout.width_mm, layout.height_mm.value_or(0.0), total_lines(layout));
        return layout;
    } catch (const std::exception& error) {
        trevalix_log()->warn("[LABEL] zone imprimable non lue ({}) — géométrie par défaut",
                             core::capped_for_log(error.what()));
        return LabelLayout::with_overrides(overrides);
    }
}

PrintResult print_label(const std::string& printer_name, const LabelSpec& spec, LabelIo& io,
                        const std::optional<LabelLayout>& layout)
{
    if (printer_name.empty()) {
        throw LabelPrintError("NoLabelPrinter", "aucune imprimante d'étiquettes configurée");
    }
    const LabelLayout geometry = layout ? *layout : layout_for_printer(printer_name, io);
    const LabelPlan plan = plan_label(spec, geometry);
    PrintResult result = PrintResult::object();
    for (const LabelSpec& page : plan.specs) {
        const RenderedLabel label = render_label(page, geometry);
        io.print_image(printer_name, label.image);
        trevalix_log()->info("[LABEL] étiquette envoyée ({}x{} px, {} pt, {} ligne(s){})", label.image.width(),
                             label.image.height(), label.info.font_pt, label.info.lines,
                             label.info.truncated ? ", tronquée" : "");
        result = label.info.to_json();
    }
    result["tier"] = plan.tier;
    result["pages"] = plan.pages;
    if (plan.tier != 0 || plan.pages > 1) {
        trevalix_log()->info("[LABEL] posologie abrégée palier {}, {} étiquette(s)", plan.tier, plan.pages);
    }
    return result;
}

PrintResult print_test_label(const std::string& printer_name, LabelIo& io, const std::string& date,
                             const std::string& pharmacie, const std::optional<LabelLayout>& layout)
{
    LabelSpec spec;
    spec.patient = "TEST Velmora";
    spec.medicament = "Étiquette posologie";
    spec.posologie = "Si ce texte est lisible en entier, l'imprimante est bien réglée. 1 comprimé matin et soir.";
    spec.pharmacie = pharmacie;
    spec.date = date;
    return print_label(printer_name, spec, io, layout);
}

bool is_label_printer(const std::string& name)
{
    static const char* const KEYWORDS[] = {"brother td-2", "td-2125", "td-2120", "td-2130", "td-2135", "brother td"};
    const QString folded = QString::fromStdString(name).toCaseFolded();
    return !folded.isEmpty() && std::any_of(std::begin(KEYWORDS), std::end(KEYWORDS), [&](const char* keyword) {
        return folded.contains(QLatin1String(keyword));
    });
}

std::vector<std::string> label_printers_among(const std::vector<std::string>& printers)
{
    std::vector<std::string> found;
    std::copy_if(printers.begin(), printers.end(), std::back_inserter(found), is_label_printer);
    return found;
}

std::optional<std::string> pick_label_printer(const std::vector<std::string>& printers)
{
    const auto found = label_printers_among(printers);
    return found.size() == 1 ? std::optional<std::string>(found.front()) : std::nullopt;
}

} // namespace velmora::trevalix

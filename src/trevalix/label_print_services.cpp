#include "trevalix/label_print_services.h"

#include <cmath>
#include <mutex>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "core/values.h"
#include "trevalix/label_plan.h"
#include "trevalix/label_render.h"
#include "trevalix/label_services.h"
#include "trevalix/label_text_fit.h"

namespace velmora::trevalix {

namespace {

// The date of the blank labels that previews render: as wide as a real one.
constexpr const char* PREVIEW_DATE = "00/00/0000";

std::string printer_name_of(const nlohmann::json& settings)
{
    return core::py_text_if_truthy(core::member_or_null(settings, "printer_name"));
}

std::string patient_or_x(const std::string& patient)
{
    return patient.empty() ? std::string("X") : patient;
}

std::string entry_text(const nlohmann::json& spec, const char* key)
{
    return core::py_text_unless_none(core::member_or_null(spec, key));
}

} // namespace

// The listener of the readings, shared with them: set on the GUI thread, called on a reading's.
class LabelPrintServices::GeometryListener {
public:
    void set(std::function<void()> listener)
    {
        const std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void tell() const
    {
        std::function<void()> listener;
        {
            const std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener) {
            listener();
        }
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> listener_;
};

std::string label_date(double wall_seconds)
{
    const auto ms = static_cast<qint64>(std::floor(wall_seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

LabelPrintServices::LabelPrintServices(LabelPrintHost host)
    : host_(std::move(host))
    , clock_(host_.clock ? host_.clock : std::make_shared<const core::SystemClock>())
    , listener_(std::make_shared<GeometryListener>())
{
    if (!host_.label_io) {
        throw std::invalid_argument("label services without a label device");
    }
}

nlohmann::ordered_json LabelPrintServices::label_settings() const
{
    return load_label_settings(host_.load_config).to_json();
}

std::vector<std::string> LabelPrintServices::printers() const
{
    if (host_.list_printers) {
        return host_.list_printers();
    }
    try {
        return host_.spooler_printers ? host_.spooler_printers() : std::vector<std::string>{};
    } catch (...) {
        return {};
    }
}

std::vector<std::string> LabelPrintServices::label_printers(const std::vector<std::string>& names) const
{
    return detect_label_printers(names);
}

LayoutOverrides LabelPrintServices::overrides(const nlohmann::json& settings)
{
    const nlohmann::ordered_json read = label_overrides(settings);
    return {read["pad_x_mm"].get<double>(), read["margin_mm"].get<double>(), read["font_pt_max"].get<int>(),
            read["font_pt_min"].get<int>()};
}

LabelLayout LabelPrintServices::layout_from(const nlohmann::json& settings)
{
    const std::string name = printer_name_of(settings);
    const LayoutOverrides applied = overrides(settings);
    if (name.empty()) {
        return LabelLayout::with_overrides(applied);
    }
    if (const auto kept = layouts_->find(name, applied); kept && kept->fresh) {
        return kept->layout;
    }
    // Only the call that starts a reading waits for it: the other counters of the same refresh take what is
    // known at once, so that the GUI thread waits at most one bound per reading.
    const double wait = read_in_background(name, applied) ? host_.geometry_wait_seconds : 0.0;
    const auto seen = layouts_->wait_fresh(name, applied, wait);
    return seen ? seen->layout : LabelLayout::with_overrides(applied);
}

void LabelPrintServices::set_geometry_listener(std::function<void()> listener)
{
    listener_->set(std::move(listener));
}

bool LabelPrintServices::read_in_background(const std::string& printer_name, const LayoutOverrides& applied)
{
    const auto generation = layouts_->begin_read(printer_name);
    if (!generation) {
        return false;
    }
    // Owns what it touches: a driver that never answers keeps this thread, and these services may go first.
    auto reading = [layouts = layouts_, io = host_.label_io, listener = listener_, printer_name, applied,
                    generation = *generation] {
        try {
            layouts->store(printer_name, applied, layout_for_printer(printer_name, *io, applied), generation);
        } catch (...) {
            layouts->end_read(printer_name);
            throw;
        }
        layouts->end_read(printer_name);
        listener->tell();
    };
    try {
        if (host_.geometry_reader) {
            host_.geometry_reader("label-geometry", std::move(reading));
        } else {
            core::start_detached("label-geometry", std::move(reading));
        }
    } catch (...) {
        // No worker: the last known geometry stays, and the next preview tries again.
        layouts_->end_read(printer_name);
        return false;
    }
    return true;
}

int LabelPrintServices::capacity(const nlohmann::json& settings, const std::string& medicament,
                                 const std::string& patient)
{
    const LabelLayout layout = layout_from(settings);
    if (medicament.empty() && patient.empty()) {
        return posologie_capacity(layout);
    }
    const LabelSpec blank{.patient = patient_or_x(patient), .medicament = medicament, .date = PREVIEW_DATE};
    return render_label(blank, layout).info.max_chars_estimate;
}

nlohmann::ordered_json LabelPrintServices::plan(const nlohmann::json& settings, const std::string& medicament,
                                                const std::string& patient, const std::string& posologie)
{
    const LabelSpec spec{
        .patient = patient_or_x(patient), .medicament = medicament, .posologie = posologie, .date = PREVIEW_DATE};
    return plan_label(spec, layout_from(settings)).preview();
}

std::string LabelPrintServices::required_printer_name(const nlohmann::json& settings)
{
    if (!settings.is_object() || !settings.contains("printer_name")) {
        throw LabelPrintError("MissingPrinterName", "réglages d'étiquettes sans imprimante");
    }
    return printer_name_of(settings);
}

PrintResult LabelPrintServices::print_label(const nlohmann::json& spec, const nlohmann::json& settings)
{
    const std::string name = required_printer_name(settings);
    const LabelSpec label{.patient = entry_text(spec, "patient"),
                          .medicament = entry_text(spec, "medicament"),
                          .posologie = entry_text(spec, "posologie"),
                          .pharmacie = entry_text(spec, "pharmacie"),
                          .telephone = entry_text(spec, "telephone"),
                          .date = label_date(clock_->wall())};
    if (name.empty()) {
        // Refused before any driver call.
        return trevalix::print_label(name, label, *host_.label_io, LabelLayout{});
    }
    const LabelLayout layout = layout_for_printer(name, *host_.label_io, overrides(settings));
    PrintResult result = trevalix::print_label(name, label, *host_.label_io, layout);
    layouts_->clear();
    return result;
}

void LabelPrintServices::print_test(const nlohmann::json& settings)
{
    const std::string name = required_printer_name(settings);
    print_test_label(name, *host_.label_io, label_date(clock_->wall()), entry_text(settings, "pharmacie"));
    layouts_->forget(name);
}

} // namespace velmora::trevalix

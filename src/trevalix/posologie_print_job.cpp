#include "trevalix/posologie_print_job.h"

#include <cctype>
#include <stdexcept>
#include <typeinfo>

#include "core/exception_barrier.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "trevalix/label_device.h"

namespace velmora::trevalix {

namespace {

const std::string DISABLED = "Impression d'étiquettes désactivée sur ce poste";
const std::string NO_PRINTER = "Aucune imprimante d'étiquettes — cliquez sur l'engrenage pour en choisir une";

std::string printer_name(const nlohmann::json& settings)
{
    return core::py_text_unless_none(settings, "printer_name");
}

// A result entry that is missing, null or zero gives `fallback`.
nlohmann::json or_when_falsy(const nlohmann::json& value, int fallback)
{
    return core::truthy(value) ? value : nlohmann::json(fallback);
}

std::string class_name(const std::string& demangled)
{
    std::string name = demangled;
    if (const auto colons = name.rfind("::"); colons != std::string::npos) {
        name = name.substr(colons + 2);
    }
    std::string kept;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            kept.push_back(c);
        }
    }
    return kept.empty() ? std::string("Exception") : kept;
}

} // namespace

bool label_printing_enabled(const nlohmann::json& settings)
{
    if (!settings.is_object() || !settings.contains("enabled")) {
        return true;
    }
    return core::truthy(settings.at("enabled"));
}

PrinterStatus printer_status(const nlohmann::json& settings)
{
    if (!label_printing_enabled(settings)) {
        return {DISABLED, false};
    }
    const std::string name = printer_name(settings);
    if (name.empty()) {
        return {NO_PRINTER, false};
    }
    const auto slash = name.rfind('\\');
    return {slash == std::string::npos ? name : name.substr(slash + 1), true};
}

bool can_print(bool has_print_service, const nlohmann::json& settings)
{
    return has_print_service && !printer_name(settings).empty() && label_printing_enabled(settings);
}

std::string branding_text(const nlohmann::json& branding, const char* key)
{
    return core::python_trimmed_utf8(core::py_text_unless_none(branding, key));
}

std::string print_error_kind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LabelPrintError& failure) {
        return failure.kind();
    } catch (const std::exception& failure) {
        return class_name(core::demangled_type_name(&typeid(failure)));
    } catch (...) {
        return "Exception";
    }
}

void run_print_job(const PrintJob& job, const PrintService& print, const LineDone& line_done,
                   const std::function<void()>& all_done)
{
    bool tout_ok = true;
    for (const nlohmann::json& spec : job.specs) {
        nlohmann::json request = spec.is_object() ? spec : nlohmann::json::object();
        request["pharmacie"] = job.pharmacie;
        request["telephone"] = job.telephone;
        nlohmann::ordered_json detail;
        detail["source"] = core::member_or_null(spec, "source");
        detail["edited"] = core::truthy(core::member_or_null(spec, "edited"));
        detail["edited_poso"] = core::truthy(core::member_or_null(spec, "edited_poso"));
        const std::string key = core::py_text_if_truthy(spec, "key");
        try {
            if (!print) {
                throw std::invalid_argument("aucun service d'impression");
            }
            const nlohmann::json answer = print(request, job.settings);
            const nlohmann::json result = answer.is_object() ? answer : nlohmann::json::object();
            detail["truncated"] = core::truthy(core::member_or_null(result, "truncated"));
            detail["tier"] = or_when_falsy(core::member_or_null(result, "tier"), 0);
            detail["pages"] = or_when_falsy(core::member_or_null(result, "pages"), 1);
        } catch (...) {
            tout_ok = false;
            detail.erase("truncated");
            detail.erase("tier");
            detail.erase("pages");
            detail["error"] = print_error_kind(std::current_exception());
            line_done(key, false, detail);
            continue;
        }
        line_done(key, true, detail);
    }
    if (job.fermer && tout_ok && all_done) {
        all_done();
    }
}

} // namespace velmora::trevalix

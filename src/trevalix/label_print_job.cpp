#include "trevalix/label_print_job.h"

#include <typeinfo>

#include <QString>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "trevalix/label_device.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

// The class name of an error without its namespaces, letters and digits only.
std::string class_kind(const std::exception& error)
{
    std::string name = core::demangled_type_name(&typeid(error));
    const auto scope = name.rfind("::");
    if (scope != std::string::npos) {
        name = name.substr(scope + 2);
    }
    std::string kind;
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            kind.push_back(c);
        }
    }
    return kind.empty() ? std::string("UnknownError") : kind;
}

nlohmann::ordered_json common_detail(const nlohmann::json& spec)
{
    nlohmann::ordered_json detail;
    detail["source"] = core::member_or_null(spec, "source");
    detail["edited"] = core::truthy(core::member_or_null(spec, "edited"));
    detail["edited_poso"] = core::truthy(core::member_or_null(spec, "edited_poso"));
    return detail;
}

// The print result's entries of the detail; a result that is not a map fails the line.
void add_result(nlohmann::ordered_json& detail, const nlohmann::json& result)
{
    if (!result.is_null() && !result.is_object()) {
        throw LabelPrintError("BadPrintResult", "résultat d'impression illisible");
    }
    const nlohmann::json& tier = core::member_or_null(result, "tier");
    const nlohmann::json& pages = core::member_or_null(result, "pages");
    detail["truncated"] = core::truthy(core::member_or_null(result, "truncated"));
    detail["tier"] = core::truthy(tier) ? tier : nlohmann::json(0);
    detail["pages"] = core::truthy(pages) ? pages : nlohmann::json(1);
}

} // namespace

std::string branding_text(const std::function<nlohmann::json()>& branding, const char* key)
{
    try {
        const nlohmann::json map = branding ? branding() : nlohmann::json::object();
        return QString::fromStdString(core::py_text_if_truthy(core::member_or_null(map, key))).trimmed().toStdString();
    } catch (...) {
        return {};
    }
}

nlohmann::json print_request(const nlohmann::json& spec, const std::string& pharmacie, const std::string& telephone)
{
    nlohmann::json request = spec.is_object() ? spec : nlohmann::json::object();
    request["pharmacie"] = pharmacie;
    request["telephone"] = telephone;
    return request;
}

std::string print_error_kind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LabelPrintError& failure) {
        return failure.kind();
    } catch (const std::exception& failure) {
        return class_kind(failure);
    } catch (...) {
        return "UnknownError";
    }
}

bool run_label_print_job(const LabelPrintJob& job, const LabelPrintFn& print_fn,
                         const std::function<void(const PrintedLine&)>& report)
{
    bool tout_ok = true;
    for (const nlohmann::json& spec : job.specs) {
        const nlohmann::json request = print_request(spec, job.pharmacie, job.telephone);
        PrintedLine line{core::py_text_if_truthy(core::member_or_null(spec, "key")), true, common_detail(spec)};
        try {
            add_result(line.detail, print_fn(request, job.settings));
        } catch (...) {
            tout_ok = false;
            line.ok = false;
            line.detail = common_detail(spec);
            line.detail["error"] = print_error_kind(std::current_exception());
        }
        report(line);
    }
    return job.fermer && tout_ok;
}

void log_printed_line(bool ok, const nlohmann::json& detail)
{
    if (ok) {
        const bool truncated = core::truthy(core::member_or_null(detail, "truncated"));
        trevalix_log()->info("[POSOLOGIE] étiquette imprimée{}", truncated ? " (texte tronqué)" : "");
    } else {
        trevalix_log()->warn("[POSOLOGIE] impression étiquette échouée : {}",
                             core::capped_for_log(core::py_text_unless_none(core::member_or_null(detail, "error"))));
    }
}

} // namespace velmora::trevalix

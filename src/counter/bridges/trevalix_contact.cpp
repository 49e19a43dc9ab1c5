#include "counter/bridges/trevalix_contact.h"

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/model/ecran_journal.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

constexpr std::array<std::string_view, 4> STATION_KEYS{"num_pharma", "num_comptoir", "pharmacy_id", "version"};

bool is_station_key(const std::string& key)
{
    for (const auto station_key : STATION_KEYS) {
        if (key == station_key) {
            return true;
        }
    }
    return false;
}

// The payload's `code` as the screen picture takes it: a text as it stands, a number as written, else nothing.
std::optional<std::string> alert_code(const nlohmann::ordered_json& payload)
{
    const auto code = payload.find("code");
    if (code == payload.end() || code->is_null()) {
        return std::nullopt;
    }
    if (code->is_string()) {
        return code->get<std::string>();
    }
    if (code->is_number()) {
        return code->dump();
    }
    return std::nullopt;
}

// Runs a contact point's call; what it throws is dropped without a line, as the counter's flow must go on.
template <typename Body>
void swallowed(Body body)
{
    try {
        body();
    } catch (...) { // NOLINT(bugprone-empty-catch): these contact points are silent by design
    }
}

} // namespace

std::optional<ScreenReadingView> screen_reading_view(const EcranJournal& journal)
{
    const std::shared_ptr<rarazuvuv::SuiviEcran> ecran = journal.ecran();
    if (!ecran) {
        return std::nullopt;
    }
    return ScreenReadingView{
        .identite_fiable = [&journal] { return journal._ecran_identite_fiable(); },
        .ecart_avec = [ecran](const std::string& nom, const std::string& prenom) {
            return ecran->ecart_avec(nom, prenom);
        },
        .instantane = [ecran](const std::optional<std::string>& code) { return ecran->instantane(code); },
    };
}

nlohmann::ordered_json shadow_alert_body(const ShadowAlertStation& station, const nlohmann::ordered_json& payload)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["pharmacy_id"] = station.pharmacy_id;
    body["version"] = station.version;
    if (payload.is_object()) {
        for (const auto& [key, value] : payload.items()) {
            if (!is_station_key(key)) {
                body[key] = value;
            }
        }
    }
    return body;
}

TrevalixContact::TrevalixContact(TrevalixContactOptions options)
    : options_(std::move(options))
{
}

void TrevalixContact::set_controller(std::shared_ptr<TrevalixTarget> controller)
{
    const std::lock_guard lock(mutex_);
    controller_ = std::move(controller);
}

std::shared_ptr<TrevalixTarget> TrevalixContact::controller() const
{
    const std::lock_guard lock(mutex_);
    return controller_;
}

bool TrevalixContact::screen_governs(const std::string& source) const
{
    if (source != IDENTITY_SOURCE_OCR || !options_.screen || !options_.screen->identite_fiable) {
        return false;
    }
    try {
        return options_.screen->identite_fiable();
    } catch (...) {
        return false;
    }
}

void TrevalixContact::_trevalix_observe(const std::string& cip, const std::optional<std::string>& nom) const
{
    if (const auto target = controller()) {
        swallowed([&] { target->observe(cip, nom); });
    }
}

void TrevalixContact::_trevalix_identity(const std::string& nom, const std::string& prenom,
                                         const std::optional<std::string>& label,
                                         const std::optional<std::chrono::year_month_day>& dob,
                                         const std::string& source) const
{
    const auto target = controller();
    if (!target) {
        return;
    }
    if (screen_governs(source)) {
        // The OCR identity is not forwarded; one that would have named someone else is counted.
        swallowed([&] {
            const auto ecart = options_.screen->ecart_avec ? options_.screen->ecart_avec(nom, prenom) : std::nullopt;
            if (ecart && *ecart > 1 && options_.mesure) {
                options_.mesure("ecran_poso_ocr_ecarte_autre_nom");
            }
        });
        return;
    }
    swallowed([&] { target->on_identity(nom, prenom, label, dob); });
}

void TrevalixContact::_trevalix_identity_reset(const std::string& reason, const std::string& source) const
{
    const auto target = controller();
    if (!target || screen_governs(source)) {
        return;
    }
    swallowed([&] { target->on_identity_reset(reason); });
}

void TrevalixContact::_trevalix_f7() const
{
    if (const auto target = controller()) {
        swallowed([&] { target->on_f7(); });
    }
}

void TrevalixContact::_trevalix_event(const std::string& name, const nlohmann::json&) const
{
    swallowed([&] {
        if (options_.increment_stat) {
            options_.increment_stat(nlohmann::json::array({{{"category", "TREVALIX"}, {"label", name}}}));
        }
    });
}

void TrevalixContact::_trevalix_shadow_alert(const nlohmann::ordered_json& payload) const
{
    nlohmann::ordered_json alert = payload;
    if (options_.screen && options_.screen->instantane) {
        swallowed([&] {
            if (!alert.is_object()) {
                return;
            }
            const auto snapshot = alert.find("snapshot");
            if (snapshot == alert.end() || !snapshot->is_object()) {
                return;
            }
            const rarazuvuv::ScreenSnapshot vue =
                options_.screen->instantane(alert_code(alert));
            nlohmann::ordered_json vue_json;
            to_json(vue_json, vue);
            (*snapshot)["ecran"] = std::move(vue_json);
            if (vue.code_alerte && !vue.code_alerte->empty() && options_.mesure) {
                options_.mesure("ecran_alerte_code_" + *vue.code_alerte);
            }
        });
    }

    try {
        if (!options_.http) {
            throw std::runtime_error("no main-server client");
        }
        const ShadowAlertStation station = options_.station ? options_.station() : ShadowAlertStation{};
        const auto response = options_.http->send(core::json_text_post(
            options_.base_url + TREVALIX_SHADOW_ALERT_PATH, core::dump_json(shadow_alert_body(station, alert)),
            TREVALIX_SHADOW_ALERT_TIMEOUTS));
        if (response.error != core::HttpErrorKind::None) {
            throw std::runtime_error(std::string(core::to_string(response.error)) + ": " + response.error_text);
        }
    } catch (const std::exception& error) {
        core::logger(APP_LOGGER_NAME)
            ->debug("[TREVALIX] alerte silencieuse non remontée : {}", core::capped_for_log(error.what()));
    } catch (...) {
        core::logger(APP_LOGGER_NAME)->debug("[TREVALIX] alerte silencieuse non remontée : erreur inconnue");
    }
}

} // namespace velmora::counter

#include "counter/ticket/counter_ticket.h"

#include <algorithm>
#include <stdexcept>

#include "core/json_text.h"
#include "core/log.h"
#include "core/qr_matrix.h"
#include "core/values.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/process/app_log.h"
#include "counter/stats/usage_stats.h"
#include "otc/conseil_rating.h"
#include "rarazuvuv/moovcare_qr.h"

namespace velmora::counter {

using nlohmann::json;
using ticket_printer::QrBlock;
using ticket_printer::Ticket;

namespace {

constexpr const char* QR_SWITCH_KEY = "ticket_qr_code_enabled";

bool has_category(const std::vector<json>& eligibilities, std::string_view category)
{
    return std::any_of(eligibilities.begin(), eligibilities.end(), [category](const json& e) {
        if (!e.is_object()) {
            return false;
        }
        const auto it = e.find("category");
        return it != e.end() && it->is_string() && it->get_ref<const std::string&>() == category;
    });
}

bool qr_switch_on(const json& branding)
{
    return core::switch_value(core::member_or_null(branding, QR_SWITCH_KEY));
}

json branding_copy(const CounterTicketSources& sources)
{
    json branding = sources.ticket_branding ? sources.ticket_branding() : json::object();
    return branding.is_object() ? branding : json::object();
}

// A source the program left unset reads as "nothing": no link, no held line, no age, no count.
template <typename Source, typename... Args>
typename Source::result_type read_ticket_source(const Source& source, typename Source::result_type fallback,
                                                Args&&... args)
{
    return source ? source(std::forward<Args>(args)...) : fallback;
}

template <typename Source, typename... Args>
void tell_ticket_source(const Source& source, Args&&... args)
{
    if (source) {
        source(std::forward<Args>(args)...);
    }
}

json bilan_stat_items()
{
    return json::array({json{{"category", BILAN_PREVENTION_STAT_CATEGORY}, {"label", BILAN_PREVENTION_STAT_LABEL}}});
}

} // namespace

CounterTicket::CounterTicket(CounterTicketSources sources, std::shared_ptr<ticket_printer::PrintService> print_service)
    : sources_(std::move(sources))
    , print_service_(std::move(print_service))
{
}

std::optional<QrBlock> CounterTicket::bilan_block(
    const std::vector<json>& eligibilities, bool suppress, const json& branding) const
{
    const std::string url = read_ticket_source(sources_.url_qr_du_jour, std::string());
    const QrBilanState etat = read_ticket_source(sources_.etat_qr_bilan, QrBilanState::Ok);
    if (suppress) {
        app_log()->info("[PRINT] QR bilan de prévention omis (ligne décochée par l'utilisateur)");
        return std::nullopt;
    }
    if (url.empty() && etat != QrBilanState::Jamais) {
        return std::nullopt;
    }
    const bool bilan_line = has_category(eligibilities, BILAN_PREVENTION_STAT_CATEGORY);
    std::optional<long long> elig_age;
    if (!bilan_line && read_ticket_source(sources_.eligibilities_for_basket, EligibilityItems{}).empty()
        && !read_ticket_source(sources_.bilan_qr_deja_propose, false)) {
        elig_age = read_ticket_source(sources_.bilan_prevention_eligible_age, std::nullopt);
    }
    if (!bilan_line && !elig_age) {
        app_log()->info("[PRINT] QR bilan de prévention omis (pas de ligne bilan, âge patient inconnu ou hors tranches)");
        return std::nullopt;
    }
    if (etat == QrBilanState::Jamais) {
        app_log()->warn("[PRINT] QR bilan de prévention indisponible (poste jamais synchronisé)");
        return QrBlock{.url = {}, .title = std::string(QR_BILAN_TITLE), .subtitle = {},
            .message = QR_BILAN_MSG_INDISPONIBLE};
    }
    if (!qr_switch_on(branding)) {
        return std::nullopt;
    }
    // Personalised, the link may have grown past what a QR symbol holds: the ticket then goes without it.
    const std::string ticket_url = read_ticket_source(sources_.url_qr_ticket, url, url);
    if (!core::fits_qr_symbol(ticket_url)) {
        app_log()->warn("[PRINT] QR bilan de prévention omis (lien de {} octets, plus qu'un QR code n'en contient)",
                        ticket_url.size());
        return std::nullopt;
    }
    if (etat == QrBilanState::Perime) {
        const std::optional<double> age = read_ticket_source(sources_.age_dernier_poll_jours, std::nullopt);
        app_log()->warn("[PRINT] QR bilan imprimé avec des réglages vieux de {} jours",
                    static_cast<long long>(age.value_or(0.0)));
    }
    if (bilan_line) {
        app_log()->info("[PRINT] QR bilan de prévention inclus (couplé à la ligne éligibilité)");
    } else {
        app_log()->info("[PRINT] QR bilan de prévention inclus (âge patient {} éligible)", *elig_age);
    }
    return QrBlock {.url = ticket_url,
                    .title = std::string(QR_BILAN_TITLE),
                    .subtitle = std::string(QR_BILAN_SUBTITLE),
                    .message = {}};
}

Ticket CounterTicket::build_ticket(const CounterTicketContent& content) const
{
    const std::vector<json> eligibilities = content.eligibilities.value_or(std::vector<json>{});
    Ticket ticket;
    ticket.branding = branding_copy(sources_);
    ticket.qr = bilan_block(eligibilities, content.suppress_bilan_qr, ticket.branding);
    const std::optional<QrBlock> moovcare = read_ticket_source(sources_.qr_moovcare, std::nullopt, eligibilities);
    if (moovcare) {
        app_log()->info("[PRINT] QR MoovCare inclus");
        ticket.qr_extra.push_back(moovcare);
    }
    ticket.conseils_gratuit = otc::limiter_conseils(content.conseils_gratuit);
    ticket.conseils_payant = otc::limiter_conseils(content.conseils_payant);
    std::copy_if(eligibilities.begin(), eligibilities.end(), std::back_inserter(ticket.eligibilities),
                 [](const json& e) { return !rarazuvuv::est_qr_seul(e); });
    return ticket;
}

bool CounterTicket::print_ticket_safe(const CounterTicketContent& content, const std::optional<std::string>& print_state)
{
    const Ticket ticket = build_ticket(content);
    const bool ok = print_service_->print_ticket(ticket);
    if (!ok || !print_state || print_state->empty()) {
        return ok;
    }
    const std::string& state = *print_state;
    const std::vector<json> eligibilities = content.eligibilities.value_or(std::vector<json>{});
    if (!eligibilities.empty()) {
        tell_ticket_source(sources_.increment_stat, json(eligibilities), state);
        app_log()->info("[ELIGSTAT] {} éligibilité(s) comptée(s) {}", eligibilities.size(), state);
    }
    if (ticket.qr && !has_category(eligibilities, BILAN_PREVENTION_STAT_CATEGORY)) {
        tell_ticket_source(sources_.increment_stat, bilan_stat_items(), state);
        app_log()->info("[ELIGSTAT] QR bilan imprimé sans ligne éligibilité (repli âge) — compté {}", state);
        tell_ticket_source(sources_.mark_bilan_proposed);
    }
    const bool card_counted = std::any_of(eligibilities.begin(), eligibilities.end(), rarazuvuv::est_qr_seul);
    if (!ticket.qr_extra.empty() && !card_counted) {
        tell_ticket_source(sources_.increment_stat, json::array({moovcare_stat()}), state);
        app_log()->info("[ELIGSTAT] QR MoovCare compté {}", state);
    }
    return ok;
}

bool CounterTicket::print_bilan_qr_ticket()
{
    const json branding = branding_copy(sources_);
    const std::string url
        = qr_switch_on(branding) ? read_ticket_source(sources_.url_qr_du_jour, std::string()) : std::string();
    const PrinterValues values = read_ticket_source(sources_.printer_values, PrinterValues{});
    if (url.empty() || !values.can_print || !values.ticket_printing_enabled) {
        return false;
    }
    const std::string ticket_url = read_ticket_source(sources_.url_qr_ticket, url, url);
    if (!core::fits_qr_symbol(ticket_url)) {
        app_log()->warn(
            "[PRINT] QR bilan de prévention non imprimé (lien de {} octets, plus qu'un QR code n'en contient)",
            ticket_url.size());
        return false;
    }
    Ticket ticket;
    ticket.branding = branding;
    ticket.qr = QrBlock {.url = ticket_url,
                         .title = std::string(QR_BILAN_TITLE),
                         .subtitle = std::string(QR_BILAN_FORCED_SUBTITLE),
                         .message = {}};
    const bool ok = print_service_->print_ticket(ticket);
    if (ok) {
        tell_ticket_source(sources_.count_ticket_printed);
        tell_ticket_source(sources_.increment_stat, bilan_stat_items(), STAT_STATE_PRINTED_QR_FORCED);
        app_log()->info("[PRINT] QR bilan de prévention imprimé seul (forcé via Ovela)");
    }
    return ok;
}

std::pair<bool, std::optional<std::string>> CounterTicket::print_test_ticket(
    const std::optional<std::string>& printer_name, const std::optional<std::string>& backend,
    const std::optional<double>& scale)
{
    const TestPrintRequest request
        = test_print_request(read_ticket_source(sources_.printer_values, PrinterValues{}), branding_copy(sources_),
            printer_name, backend, scale);
    return print_service_->print_test(request.printer_name, request.options);
}

TestPrintRequest test_print_request(const PrinterValues& values, const json& branding,
    const std::optional<std::string>& printer_name, const std::optional<std::string>& backend,
    const std::optional<double>& scale)
{
    return TestPrintRequest{
        .printer_name = printer_name && !printer_name->empty() ? *printer_name : values.printer_name,
        .options = ticket_printer::TestPrintOptions{
            .backend = backend && !backend->empty() ? *backend : values.print_backend,
            .scale = scale ? *scale : values.ticket_printer_scale,
            .left_offset_mm = values.ticket_left_offset_mm,
            .branding = branding,
        },
    };
}

// ---- the print service's callbacks ------------------------------------------------------------------------

ticket_printer::PrinterConfig printer_config(const PrinterValues& values)
{
    return ticket_printer::PrinterConfig{
        .name = values.printer_name,
        .backend = values.print_backend,
        .scale = values.ticket_printer_scale,
        .left_offset_mm = values.ticket_left_offset_mm,
        .enabled = values.ticket_printing_enabled,
    };
}

nlohmann::ordered_json print_service_app_info(const json& num_pharma, const json& pharmacy_id)
{
    return nlohmann::ordered_json{{"num_pharma", num_pharma}, {"pharmacy_id", pharmacy_id}, {"app", PRINT_SERVICE_APP}};
}

void report_print_error(const core::HttpClient& http, const std::string& base_url, const nlohmann::ordered_json& payload)
{
    const core::HttpRequest request = core::json_text_post(base_url + std::string(PRINT_ERROR_REPORT_PATH),
                                                           core::dump_json(payload), PRINT_ERROR_REPORT_TIMEOUTS);
    const core::HttpResponse response = http.send(request);
    if (response.error != core::HttpErrorKind::None) {
        throw std::runtime_error("print error report not sent (" + std::string(core::to_string(response.error)) + ")");
    }
}

ticket_printer::policy::Reporter print_error_reporter(std::shared_ptr<const core::HttpClient> http,
                                                      std::string base_url)
{
    return [http = std::move(http), base_url = std::move(base_url)](const nlohmann::ordered_json& payload) {
        report_print_error(*http, base_url, payload);
    };
}

} // namespace velmora::counter

#include "counter/station/endpoints.h"

namespace velmora::counter {

std::string without_trailing_slashes(std::string_view base)
{
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    return std::string(base);
}

Endpoints make_endpoints(std::string_view base_api_url, std::string_view hds_api_url)
{
    Endpoints e;
    e.base_api_url = without_trailing_slashes(base_api_url);
    e.hds_api_url = without_trailing_slashes(hds_api_url);
    const auto main = [&e](std::string_view path) { return e.base_api_url + std::string(path); };
    const auto hds = [&e](std::string_view path) { return e.hds_api_url + std::string(path); };

    e.velmora_site_url = main("/chat/");
    e.ordonnance_api_url = main("/chat/api/ordonnance-conseil/");
    e.log_scanned_codes_ordonnance_url = main("/chat/api/log-scanned-codes-ordonnance/");
    e.log_startup_api_url = main("/chat/api/log-startup/");
    e.client_settings_api_url = main("/chat/api/client-settings/");
    e.rate_ordonnance_api_url = main("/chat/api/rate-ordonnance/");
    e.conseil_feedback_api_url = main("/chat/api/log-conseil-feedback/");
    e.conseil_comment_api_url = main("/chat/api/log-conseil-comments/");
    e.eligibility_stats_api_url = main("/chat/api/eligibility-stats/");
    e.substitution_rules_api_url = main("/chat/api/substitution-rules/");
    e.substitution_version_api_url = main("/chat/api/substitution-rules/version/");
    e.substitution_events_api_url = main("/chat/api/substitution-events/");
    e.ovela_ask_api_url = main("/chat/api/ovela/ask/");
    e.para_assistant_ask_api_url = main("/chat/api/para-assistant/ask/");
    e.para_assistant_feedback_api_url = main("/chat/api/para-assistant/feedback/");
    e.para_assistant_ticket_printed_api_url = main("/chat/api/para-assistant/ticket-printed/");
    e.consultation_otc_catalogue_api_url = main("/chat/api/consultation-otc/catalogue/");
    e.consultation_otc_fiche_api_url = main("/chat/api/consultation-otc/fiche/");
    e.ovela_feedback_api_url = main("/chat/api/ovela/feedback/");
    e.desktop_error_api_url = main("/chat/api/desktop-error-report/");
    e.desktop_run_report_api_url = main("/chat/api/desktop-run-report/");
    e.desktop_logs_upload_api_url = main("/chat/api/upload-desktop-logs/");
    e.hds_credentials_api_url = main("/chat/api/hds-credentials/");
    e.elig_server_lookup_url = main("/chat/api/eligibility-server/");
    e.reperage_api_url = main("/chat/api/ocr-telemetry/");
    e.print_error_report_url = main("/chat/api/print-error-report/");

    e.hds_refusal_record_url = hds("/api/v1/refusals/record/");
    e.hds_refusal_check_url = hds("/api/v1/refusals/check/");
    e.hds_accomp_record_url = hds("/api/v1/accompagnements/record/");
    e.hds_accomp_check_url = hds("/api/v1/accompagnements/check/");
    e.hds_accomp_log_url = hds("/api/v1/accompagnements/log/");
    return e;
}

} // namespace velmora::counter

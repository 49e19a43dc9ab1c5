#pragma once
// The full address of every call the counter program makes to the main server and to the health-data server,
// built once at start from the two base addresses. Nobody changes them while the program runs.
#include <string>
#include <string_view>

namespace velmora::counter {

// The base addresses used when the environment names none.
inline constexpr std::string_view BASE_API_URL_DEFAULT = "https://app.velmora.fr";
inline constexpr std::string_view HDS_API_URL_DEFAULT = "https://hds.velmora.fr";
// Environment variables that point the program at other servers (a test bench, a staging server).
inline constexpr const char* BASE_API_URL_ENV = "VELMORA_BASE_API_URL";
inline constexpr const char* HDS_API_URL_ENV = "VELMORA_HDS_API_URL";

struct Endpoints {
    // Without a trailing "/".
    std::string base_api_url{};
    std::string hds_api_url{};

    std::string velmora_site_url{};
    std::string ordonnance_api_url{};
    std::string log_scanned_codes_ordonnance_url{};
    std::string log_startup_api_url{};
    std::string client_settings_api_url{};
    std::string rate_ordonnance_api_url{};
    std::string conseil_feedback_api_url{};
    std::string conseil_comment_api_url{};
    std::string eligibility_stats_api_url{};
    std::string substitution_rules_api_url{};
    std::string substitution_version_api_url{};
    std::string substitution_events_api_url{};
    std::string ovela_ask_api_url{};
    std::string para_assistant_ask_api_url{};
    std::string para_assistant_feedback_api_url{};
    std::string para_assistant_ticket_printed_api_url{};
    std::string consultation_otc_catalogue_api_url{};
    std::string consultation_otc_fiche_api_url{};
    std::string ovela_feedback_api_url{};
    std::string desktop_error_api_url{};
    std::string desktop_run_report_api_url{};
    std::string desktop_logs_upload_api_url{};
    std::string hds_credentials_api_url{};
    std::string elig_server_lookup_url{};
    std::string reperage_api_url{};
    std::string print_error_report_url{};

    std::string hds_refusal_record_url{};
    std::string hds_refusal_check_url{};
    std::string hds_accomp_record_url{};
    std::string hds_accomp_check_url{};
    std::string hds_accomp_log_url{};

    bool operator==(const Endpoints&) const = default;
};

// A base address without its trailing "/" characters.
std::string without_trailing_slashes(std::string_view base);

// Every address, each the base (trailing "/" removed) followed by its path.
Endpoints make_endpoints(std::string_view base_api_url, std::string_view hds_api_url);

} // namespace velmora::counter

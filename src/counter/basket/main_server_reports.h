#pragma once

// Four fire-and-forget reports telling the main server what the pharmacist did with a basket analysis: the like
// or dislike given to the advice card, what the end-of-sale ticket window left off the ticket, the comments
// typed on its advice cards, and the product codes scanned after the analysis.
//
// Each call builds its body on the caller's thread (station identity and local time read at that moment), then
// hands the POST to the runner (a short-lived detached thread by default), so the counter never waits. The
// answer is never read: an error status counts as sent, a transport failure is one DEBUG line, nothing is
// retried or queued, nothing is thrown. The main server's token travels through the auth hook that the program
// registered on the HTTP client; redirects stay off.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"

namespace velmora::counter {

inline constexpr const char* RATE_ORDONNANCE_PATH = "/chat/api/rate-ordonnance/";
inline constexpr const char* CONSEIL_FEEDBACK_PATH = "/chat/api/log-conseil-feedback/";
inline constexpr const char* CONSEIL_COMMENT_PATH = "/chat/api/log-conseil-comments/";
inline constexpr const char* LOG_SCANNED_CODES_ORDONNANCE_PATH = "/chat/api/log-scanned-codes-ordonnance/";

// One value bounds the connection and the wait for the answer alike (seconds).
inline constexpr double RATE_TIMEOUT_SECONDS = 5.0;
inline constexpr double REPORT_TIMEOUT_SECONDS = 8.0;

// The station identity as the settings hold it at the moment of the call (loosely typed values, sent as they
// are).
struct StationIdentity {
    nlohmann::json pharmacy_id{};
    nlohmann::json num_pharma{};
    nlohmann::json num_comptoir{};
};
using StationIdentitySource = std::function<StationIdentity()>;

// Runs one report's sending somewhere else than on the caller's thread. Tests run it inline.
using ReportRunner = std::function<void(std::function<void()>)>;

// A detached thread per report, behind the exception barrier.
ReportRunner detached_report_runner();

// Local date and time of a wall-clock reading as "YYYY-MM-DDTHH:MM:SS", followed by "." and six digits of
// microseconds when these are not zero.
std::string local_iso_datetime(double wall_seconds);

// The text form of an analysis identifier: a text as it is, any other value as Python's str() writes it.
std::string ordonnance_id_text(const nlohmann::json& ordonnance_id);

// The rating URL: the base URL without trailing "/", the rating path, the identifier's text percent-encoded,
// then "/".
std::string rating_url(std::string_view base_url, const nlohmann::json& ordonnance_id);

// Body of a rating: ordonnance_id, rating, pharmacy_id, num_pharma, num_comptoir.
nlohmann::ordered_json rating_body(const nlohmann::json& ordonnance_id, int rating, const StationIdentity& station);

// What the ticket window left off the ticket.
struct TicketFeedback {
    nlohmann::json ordonnance_id{};
    // Free advice, sent exactly as given.
    nlohmann::json deselected_gratuit = nlohmann::json::array();
    // Product advice: objects read for contexte, produit_nom, produit_cip.
    std::vector<nlohmann::json> deselected_payant{};
    // Eligibility items: objects read for category, label, member_label. None given: an empty list.
    std::vector<nlohmann::json> deselected_eligibilites{};
    bool printed = false;
};

// Body of a ticket feedback: ordonnance_id, pharmacy_id, num_pharma, num_comptoir, deselected_gratuit,
// deselected_payant (each reduced to contexte, produit_nom, produit_cip), deselected_eligibilites (each reduced
// to category, label, member_label), printed, printed_at. A member missing from an item is null. Throws
// std::invalid_argument when a product advice or an eligibility is not an object.
nlohmann::ordered_json feedback_body(
    const TicketFeedback& feedback, const StationIdentity& station, const std::string& printed_at);

// Body of the advice comments: ordonnance_id, pharmacy_id, num_pharma, num_comptoir, comments (unchanged),
// printed, timestamp.
nlohmann::ordered_json comments_body(const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments,
                                     bool printed, const StationIdentity& station, const std::string& timestamp);

// Body of the scanned codes: ordonnance_id, codes (unchanged), pharmacy_id, num_pharma, num_comptoir.
nlohmann::ordered_json scanned_codes_body(
    const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& codes, const StationIdentity& station);

struct MainServerReportsOptions {
    // The main server's base URL.
    std::string base_url{};
    StationIdentitySource station{};
    // Empty: detached_report_runner().
    ReportRunner runner{};
    double rate_timeout_seconds = RATE_TIMEOUT_SECONDS;
    double report_timeout_seconds = REPORT_TIMEOUT_SECONDS;
};

// Thread-safe: every call only reads the options. The reports in flight share the HTTP client and nothing of
// this object, which may go away before they end. The clock must outlive this object.
class MainServerReports {
public:
    MainServerReports(std::shared_ptr<const core::HttpClient> http, const core::Clock& clock,
                      MainServerReportsOptions options);

    // A like (1) or dislike (-1) given to the advice card of that analysis.
    void rate(const nlohmann::json& ordonnance_id, int rating) const;
    // What the ticket window left off, and whether a ticket was printed.
    void feedback(const TicketFeedback& feedback) const;
    // The comments typed on the advice cards; an empty list sends nothing and logs nothing.
    void conseil_comments(
        const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments, bool printed) const;
    // The product codes scanned after that analysis.
    void log_scanned_codes(const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& codes) const;

private:
    StationIdentity station() const;
    std::string url(std::string_view path) const;

    std::shared_ptr<const core::HttpClient> http_;
    const core::Clock& clock_;
    const MainServerReportsOptions options_;
};

} // namespace velmora::counter

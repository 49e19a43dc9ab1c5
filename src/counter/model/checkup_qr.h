#pragma once

// The check-up QR links. The main server serves the check-up link of the day with its switch, and a calendar of
// the links of the coming days (`ticket_qr_code_calendrier`, dates "YYYY-MM-DD" to links); a link stays valid
// for QR_BILAN_VALIDITE_JOURS days from its date. This module
// - keeps the served QR settings in the settings file, rewriting it at most once an hour unless the link or
//   its switch changed, so that a workstation cut off from the server keeps printing valid links;
// - picks the link of the day from the stored calendar;
// - says how stale the stored settings are (a state, the days reported to the next settings poll, an hourly
//   warning);
// - personalises a link for one printed ticket: a fresh token `t`, the operator code `o` and the counter number
//   `c`, in the exact form the twin edition writes, so both editions print the same bytes.
//
// No lock: each call reads the settings file afresh through the ConfigStore, which writes it whole. No log line
// carries a link, a token or an operator code.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QDate>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "counter/stats/usage_stats.h"
#include "settings/config_util.h"

namespace velmora::counter {

// Days after the last stored settings answer from which the QR settings count as stale.
inline constexpr int QR_BILAN_ALERTE_JOURS = 3;
// A dated link is used from its date until 9 days after; 10 days after its date it is refused.
inline constexpr int QR_BILAN_VALIDITE_JOURS = 10;
// Random bytes of a ticket token.
inline constexpr int QR_BILAN_ALEA_OCTETS = 16;
// Printed in place of the QR code by a workstation that never stored its QR settings.
inline constexpr const char* QR_BILAN_MSG_INDISPONIBLE = "Bilan de prevention indisponible - contactez le support";
// An unchanged answer rewrites the settings file at most this often (seconds).
inline constexpr double QR_BILAN_SYNC_THROTTLE_S = 3600.0;
// The staleness warning is written at most this often (seconds).
inline constexpr double QR_BILAN_WARNING_INTERVAL_S = 3600.0;

// Staleness of the stored QR settings.
enum class QrBilanState { Ok, Perime, Jamais };
// "ok", "perime", "jamais".
std::string_view qr_bilan_state_text(QrBilanState state);

// The link to encode on a given day.
struct DayLink {
    // Empty when there is no valid link that day.
    std::string url{};
    // Set when the latest dated link is QR_BILAN_VALIDITE_JOURS days old or more: its date, for the warning.
    std::optional<std::string> exhausted_since{};

    bool operator==(const DayLink&) const = default;
};

// The link of `today` in `calendar`: today's entry when there is one (an empty entry gives no link), else the
// latest entry dated before today while it is less than QR_BILAN_VALIDITE_JOURS days old. A calendar that is
// empty or not an object gives `single_link`; one that starts after today, or whose latest past key is not a
// valid date, gives no link. Links come back trimmed.
DayLink qr_link_of_the_day(const nlohmann::ordered_json& calendar, const QDate& today, std::string_view single_link);

// The link with its query re-encoded for one ticket: only a link whose query holds a parameter named `k` is
// changed. Its `t`, `o` and `c` parameters are removed, then (`t`, alea) is appended when alea is not empty,
// (`o`, operateur) when the operator code is an integer above 0 and (`c`, comptoir) when the counter number is
// one. Every name and value is written in UTF-8 with A-Z a-z 0-9 _ . - ~ kept, a space as "+" and any other
// byte as %XX. A link that cannot be split (an unbalanced bracket in its host) or has no `k` comes back
// trimmed but otherwise unchanged; an empty link gives an empty text.
std::string personnaliser_url_qr(std::string_view url, std::string_view alea,
                                 const nlohmann::json& operateur = nullptr, const nlohmann::json& comptoir = 0);

// `count` bytes of the operating system's cryptographic random source.
using RandomBytesSource = std::function<QByteArray(qsizetype count)>;
QByteArray system_random_bytes(qsizetype count);

struct CheckupQrOptions {
    // The running ticket branding, whose `ticket_qr_code_url` and `ticket_qr_code_enabled` are read here.
    // Empty: the branding stored in the settings file.
    std::function<nlohmann::ordered_json()> ticket_branding{};
    // The code of the operator at the counter, null when none. Empty: no operator.
    OperatorCodeSource operator_code{};
    // The counter number of the workstation. Empty: `num_comptoir` of the settings file, read at each use.
    std::function<nlohmann::json()> counter_number{};
    // Empty: system_random_bytes.
    RandomBytesSource random_bytes{};
};

// The check-up QR settings and links of the workstation. `store` and `clock` must outlive it. Today is the
// local date of the clock's wall time.
class CheckupQr {
public:
    CheckupQr(settings::ConfigStore& store, const core::Clock& clock, CheckupQrOptions options = {});

    CheckupQr(const CheckupQr&) = delete;
    CheckupQr& operator=(const CheckupQr&) = delete;

    // Stores the QR settings of a settings block that is being applied (an object; anything else is ignored):
    // its trimmed `ticket_qr_code_url`, `ticket_qr_code_enabled` read as a served switch (core::switch_value, as
    // the running branding reads it), now, and its
    // `ticket_qr_code_calendrier` when it has one; only when the link or the switch differs from the file or
    // the stored time is more than QR_BILAN_SYNC_THROTTLE_S away. A failed save is logged as a warning.
    void noter_poll_reussi(const nlohmann::ordered_json& sn);

    // Days since the last stored settings answer (at least 0.0), or nothing when never stored.
    std::optional<double> age_dernier_poll_jours() const;
    QrBilanState etat_qr_bilan() const;
    // Whole days of staleness to send with the next settings poll (`bilan_qr_stale_days`), or nothing while
    // the settings are fresh or were never stored.
    std::optional<long long> qr_bilan_jours_perimes() const;
    // Before each settings poll: warns when the state is not "ok", at most once per QR_BILAN_WARNING_INTERVAL_S.
    void surveiller_qr_bilan();

    // The link to encode today, or an empty text; ignores the QR switch. A link longer than any QR symbol holds
    // (core::QR_SYMBOL_MAX_BYTES) is refused with a warning: no link today.
    std::string url_qr_du_jour() const;
    // Today's link personalised without a token for the panels, or an empty text when the QR switch is off or
    // there is no link today.
    std::string bilan_prevention_url() const;
    // A fresh ticket token: QR_BILAN_ALEA_OCTETS random bytes in URL-safe Base64 without padding (22 characters).
    std::string nouvel_alea_ticket() const;
    // The link to encode on the ticket printed now: personalised with a new token (when `avec_alea`), the
    // operator code and the counter number.
    std::string url_qr_ticket(std::string_view url, bool avec_alea = true) const;

private:
    nlohmann::ordered_json branding() const;
    nlohmann::json operator_code() const;
    nlohmann::json counter_number() const;
    QDate today() const;

    settings::ConfigStore& store_;
    const core::Clock& clock_;
    CheckupQrOptions options_;
    // Wall time of the last staleness warning; 0.0 until the first.
    std::atomic<double> dernier_avert_{0.0};
};

} // namespace velmora::counter

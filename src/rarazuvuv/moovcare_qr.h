#pragma once

// When the counter shows and prints the "QR MoovCare" card: the QR code of the MoovCare service, handed to a
// patient who takes an oral anticancer drug. Logic and in-memory state only: nothing tied to a patient is ever
// written anywhere. The twin ZOZU edition runs the same rules, so what differs between editions (the HTTP GET,
// the logger, the clock) comes in as arguments.
//
// The feature is configured by the `moovcare` block of the served settings (absent: off). The card comes from
// the patient's history (the oral-anticancer accompaniment line of the eligibility server, which carries the QR
// itself or, when the pharmacy does not offer the interview, becomes a card of its own) or from the basket: the
// trigger arms a card when the patient is read, and a box whose code is on the served anticancer list delivers
// it.
//
// Lines and cards are eligibility records (JSON objects). The free functions hold no state and no lock.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/http.h"

namespace velmora::rarazuvuv {

// The card's category and label (`STAT`), also the statistics item under which a printed QR is counted.
inline constexpr std::string_view STAT_CATEGORY = "MOOVCARE_QR";
inline constexpr std::string_view STAT_LABEL = "QR MoovCare";
// Default time-to-live of the basket trigger (seconds).
inline constexpr double SCAN_TTL_S = 600.0;
// `rationale` of the basket card.
inline constexpr std::string_view RATIONALE_SCAN = "Anticancéreux oral au panier : QR MoovCare à remettre au patient.";
// Path of the anticancer code list on the main server.
inline constexpr std::string_view CODES_URL = "/chat/api/moovcare/codes/";
inline constexpr std::string_view LINK_PREFIX = "https://";
inline constexpr std::string_view ANTICANCER_CATEGORY_PREFIX = "ACCOMP_ANTICANCER";
// Marks a household member other than the holder in `member_id`.
inline constexpr std::string_view HOUSEHOLD_MEMBER_MARK = "/BEN";
inline constexpr core::HttpTimeouts CODES_TIMEOUTS{5.0, 20.0};

// The item {category: "MOOVCARE_QR", label: "QR MoovCare"}.
nlohmann::json stat();

// The text form of a loose value: a text as it is; null, false, zero, an empty text or list give ""; any other
// value as Python's str() writes it (the number 12 gives "12").
std::string text_form(const nlohmann::json& value);

// The validated `moovcare` settings block. A default-constructed value (empty `url`) means the feature is off;
// when on, `url` always begins with "https://".
struct MoovCareSettings {
    std::string url{};
    std::string title{};
    std::string subtitle{};
    // The pharmacy offers the oral-anticancer interview.
    bool entretien = true;
    // Version of the anticancer code list served now; empty when none.
    std::string codes_v{};

    bool empty() const { return url.empty(); }
    bool operator==(const MoovCareSettings&) const = default;
};

// {} when off, else url, title, subtitle, entretien, codes_v in this order.
nlohmann::ordered_json to_json(const MoovCareSettings& settings);

// The byte count of the block's `url` (trimmed) when it is longer than any QR symbol holds
// (core::QR_SYMBOL_MAX_BYTES), for the refusal's log line; nothing otherwise.
std::optional<std::size_t> lien_trop_long(const nlohmann::json& bloc);

// Validates a settings block: anything but an object, or a `url` that (trimmed) does not begin with "https://"
// in that exact case or is longer than a QR symbol holds (lien_trop_long), gives the off value. `title`, `subtitle` and
// `codes_v` are text forms, untrimmed; `entretien`, missing or null, is offered; any other value is read as a served
// switch (core::switch_value: false, 0, "false", "non" are off).
MoovCareSettings reglages(const nlohmann::json& bloc);

// An oral-anticancer accompaniment line: its category (text form, upper-cased) begins with "ACCOMP_ANTICANCER".
bool est_anticancer(const nlohmann::json& e);
// A "QR MoovCare" card made here: its category is exactly "MOOVCARE_QR".
bool est_qr_seul(const nlohmann::json& e);
// The line carries the QR for the person at the counter: the feature is on, the line is not another household
// member's (`is_self` the boolean false) and it is an anticancer line or a QR card.
bool est_moovcare(const MoovCareSettings& regl, const nlohmann::json& e);

struct SplitLines {
    std::vector<nlohmann::json> kept{};
    // Anticancer lines that only serve the QR and are never shown as an interview.
    std::vector<nlohmann::json> qr_only{};
};

// With the feature off, or with the interview offered and the eligibility module on at this counter, every
// line is kept. Otherwise the anticancer lines (of any household member) move to `qr_only`; order is kept.
SplitLines separer_qr_seul(
    const MoovCareSettings& regl, const std::vector<nlohmann::json>& eligibilities, bool elig_poste = true);

// Zero or one card made from the lines of the person at the counter: copied from the household holder's line
// (the first whose `member_id` lacks "/BEN"), else from the first line. The card keeps its own category and
// label, so refusing the QR never blocks a later interview.
std::vector<nlohmann::json> cartes_qr_seul(const std::vector<nlohmann::json>& lignes);

// The history holds an anticancer line for the person at the counter.
bool historique_anticancer(const std::vector<nlohmann::json>& lignes);

// Named fields of the basket card, in order; a null value is left out.
using Champs = std::vector<std::pair<std::string, nlohmann::json>>;

// The basket card: category, label, rationale RATIONALE_SCAN and priority 1, then the given fields.
nlohmann::json carte_scan(const Champs& champs = {});

// GET of `url` with the query parameters in order and the time-outs; the caller's HTTP client applies its
// hooks (the workstation token). May throw; a transport failure may also come back inside the response.
using QueryParams = std::vector<std::pair<std::string, std::string>>;
using HttpGet = std::function<core::HttpResponse(const std::string& url, const QueryParams& params,
                                                 core::HttpTimeouts timeouts)>;

// The served anticancer code list (CIP13 and CIP7), one per process. Lookups read an immutable snapshot without
// the lock; a new list replaces the old one whole. At most one download runs at a time.
class Codes {
public:
    Codes();
    Codes(const Codes&) = delete;
    Codes& operator=(const Codes&) = delete;

    // Puts a new list in service: each entry's text form trimmed, empty ones skipped; a 13-character code
    // beginning with "340" also adds its CIP7 (characters 6 to 12). `version` is stored as its text form.
    // Anything but a list counts as no entry.
    void maj(const nlohmann::json& version, const nlohmann::json& codes);

    // The code (trimmed) is on the list; an empty code never is.
    bool contient(std::string_view code) const;
    // Keys of the list: the codes and their CIP7 keys.
    std::size_t size() const;
    // Version of the list in service; empty at first.
    std::string version() const;

    // Whether a download is needed for the served `version` (non-empty, not the one held, none running). A yes
    // reserves the download: the caller must then run tirer, which frees it.
    bool a_tirer(std::string_view version);

    // Downloads the list from `base_url` (trailing "/" ignored) + CODES_URL with num_pharma and the version held.
    // True when the server answered 200 with a JSON object; the list changes only on status "success". Never
    // throws; frees the reservation in every case. `log` (null: silent) gets the outcome at info level, never
    // the URL or a failure's message.
    bool tirer(const HttpGet& http_get, const std::string& base_url, const std::string& num_pharma,
               const std::shared_ptr<spdlog::logger>& log = {});

private:
    using Index = std::unordered_set<std::string>;

    std::atomic<std::shared_ptr<const Index>> index_;
    mutable std::mutex lock_;
    std::string version_;
    bool en_cours_ = false;
};

// Seconds on a monotonic clock.
using Horloge = std::function<double()>;

// The basket trigger: one cycle per patient. The card is armed when the patient is read and delivered at the
// first anticancer code of the basket, once per patient; an anticancer code scanned before the card is armed is
// remembered for `ttl` seconds so the card leaves the moment it is armed. Both limits include their bound. Cards
// go in and out as copies. Thread-safe: each operation holds the trigger's lock and reads the clock once.
class Declencheur {
public:
    // An empty clock is the system's monotonic clock.
    explicit Declencheur(double ttl = SCAN_TTL_S, Horloge horloge = {});
    Declencheur(const Declencheur&) = delete;
    Declencheur& operator=(const Declencheur&) = delete;

    // Another patient: forgets the armed card, the early scan and the delivered card.
    void oublier();
    // Arms `carte` (nothing disarms). Answers the card the caller must add to the patient's lines at once: the
    // card delivered earlier to this patient, or `carte` itself after a recent early scan; else nothing.
    std::optional<nlohmann::json> armer(const std::optional<nlohmann::json>& carte);
    // A box was scanned; `anticancer` tells whether its code is on the list. Answers the card to show, or
    // nothing.
    std::optional<nlohmann::json> scanner(bool anticancer);

private:
    const double ttl_;
    const Horloge horloge_;

    std::mutex lock_;
    std::optional<nlohmann::json> carte_;
    double arme_ts_ = 0.0;
    std::optional<double> vu_ts_;
    std::optional<nlohmann::json> livree_;
};

} // namespace velmora::rarazuvuv

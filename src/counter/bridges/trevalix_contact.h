#pragma once

// The contact points between the counter and the prescription-scan controller. The controller never reaches
// into the counter: four calls forward what the counter learns (a scanned box, a patient identity, the patient's
// departure, the delivery control), and two are handed to the controller at its construction to report back
// (an anonymous event count, and an alert a silent mode kept off the screen).
//
// Once the screen reading of RarAzuvuv's fields is trusted on this workstation, the Posologie tab takes the exact
// name from those fields (source "ecran"): identities and departures from the OCR of the patient panel (source
// "ocr") no longer reach the controller, the server's label with them.
//
// Everything here is fail-open: nothing thrown leaves a contact point, and without a controller the four
// forwarding calls do nothing. The object keeps no state of its own but the controller, which the program sets
// once it is built; every call may come from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "rarazuvuv/suivi_ecran.h"

namespace velmora::counter {

class EcranJournal;

inline constexpr const char* IDENTITY_SOURCE_OCR = "ocr";
inline constexpr const char* IDENTITY_SOURCE_ECRAN = "ecran";
inline constexpr const char* TREVALIX_SHADOW_ALERT_PATH = "/chat/api/trevalix-shadow-alert/";
inline constexpr core::HttpTimeouts TREVALIX_SHADOW_ALERT_TIMEOUTS{8.0, 8.0};

// What the counter calls on the prescription-scan controller; the controller guards its own state, ignores these
// calls while its flag "trevalix_enabled" is off, and may be called from any thread.
class TrevalixTarget {
public:
    virtual ~TrevalixTarget() = default;
    virtual void observe(const std::string& cip, const std::optional<std::string>& nom) = 0;
    virtual void on_identity(const std::string& nom, const std::string& prenom,
                             const std::optional<std::string>& label,
                             const std::optional<std::chrono::year_month_day>& dob) = 0;
    virtual void on_identity_reset(const std::string& reason) = 0;
    virtual void on_f7() = 0;
};

// What the contact points read of the screen reading; every member is set.
struct ScreenReadingView {
    // `_ecran_identite_fiable`: the screen may name the patient.
    std::function<bool()> identite_fiable{};
    // Letters between the patient on screen and this name; nothing when nobody is on screen.
    std::function<std::optional<int>(const std::string& nom, const std::string& prenom)> ecart_avec{};
    // The identity-free picture of the sale, with where `code` stands.
    std::function<rarazuvuv::ScreenSnapshot(const std::optional<std::string>& code)> instantane{};
};

// The view of the program's screen reading: nothing when the screen-reading module is absent. The journal must
// outlive the view.
std::optional<ScreenReadingView> screen_reading_view(const EcranJournal& journal);

// The station's values a shadow alert carries, read at each alert (the counter number may change).
struct ShadowAlertStation {
    std::string num_pharma{};
    int num_comptoir = 0;
    std::string pharmacy_id{};
    // The installed program version.
    std::string version{};
};

// The body of a shadow alert: num_pharma, num_comptoir, pharmacy_id and version, in this order, then the
// payload's keys in their order. A payload key named like one of the four station keys is left out: the
// station's own values always stand. A payload that is not a map adds nothing.
nlohmann::ordered_json shadow_alert_body(const ShadowAlertStation& station, const nlohmann::ordered_json& payload);

struct TrevalixContactOptions {
    // The screen reading, or nothing when its module is absent (OCR identities then always go through).
    std::optional<ScreenReadingView> screen{};
    // `_mesure`: adds one to a telemetry counter.
    std::function<void(const std::string& nom)> mesure{};
    // `_increment_stat` under the print state "notified", for a list of eligibility-shaped items.
    std::function<void(const nlohmann::json& items)> increment_stat{};
    // The main server's base address (BASE_API_URL) and its client, whose hook adds the workstation token.
    std::string base_url{};
    std::shared_ptr<const core::HttpClient> http{};
    std::function<ShadowAlertStation()> station{};
};

class TrevalixContact {
public:
    explicit TrevalixContact(TrevalixContactOptions options);
    TrevalixContact(const TrevalixContact&) = delete;
    TrevalixContact& operator=(const TrevalixContact&) = delete;

    // `_trevalix`: the controller the program built, or null when the feature's package is absent or its
    // construction failed.
    void set_controller(std::shared_ptr<TrevalixTarget> controller);
    std::shared_ptr<TrevalixTarget> controller() const;

    // ---- forwarded to the controller ----
    // A box read from RarAzuvuv's scan log.
    void _trevalix_observe(const std::string& cip, const std::optional<std::string>& nom = std::nullopt) const;
    // A patient identity; an OCR identity is dropped while the screen identity is trusted, and counted as
    // "ecran_poso_ocr_ecarte_autre_nom" when it names someone two letters or more away from the screen's.
    void _trevalix_identity(const std::string& nom, const std::string& prenom,
                            const std::optional<std::string>& label = std::nullopt,
                            const std::optional<std::chrono::year_month_day>& dob = std::nullopt,
                            const std::string& source = IDENTITY_SOURCE_OCR) const;
    // The patient left; an OCR departure is dropped while the screen identity is trusted.
    void _trevalix_identity_reset(const std::string& reason = {},
                                  const std::string& source = IDENTITY_SOURCE_OCR) const;
    // The delivery control closed the sale.
    void _trevalix_f7() const;

    // ---- handed to the controller ----
    // One anonymous statistic {category "TREVALIX", label name}; the payload is never read.
    void _trevalix_event(const std::string& name, const nlohmann::json& payload = nullptr) const;
    // One silent-mode alert to the main server, with the screen's picture of the sale in its snapshot. Blocks
    // up to the 8 s time-out: runs on the controller's own thread. A failure is logged at debug level and lost.
    void _trevalix_shadow_alert(const nlohmann::ordered_json& payload) const;

private:
    bool screen_governs(const std::string& source) const;

    const TrevalixContactOptions options_;
    mutable std::mutex mutex_;
    std::shared_ptr<TrevalixTarget> controller_;
};

} // namespace velmora::counter

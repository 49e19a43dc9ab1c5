#pragma once

// The MoovCare QR feature as this workstation runs it: the settings last served, the one anticancer code list
// and the one basket trigger of the process, and the four bindings the counter uses (is this line a MoovCare
// line, split the eligibility lines, pull a new code list, the QR block of the counter ticket). The rules
// themselves live in rarazuvuv/moovcare_qr.h; this object supplies the settings, the HTTP client, the main
// server's address and the application log.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/http.h"
#include "rarazuvuv/moovcare_qr.h"
#include "ticket_printer/model.h"

namespace velmora::counter {

// Name of the thread that downloads the code list.
inline constexpr const char* MOOVCARE_CODES_THREAD = "moovcare-codes";

// MOOVCARE_STAT: the statistics item {category: "MOOVCARE_QR", label: "QR MoovCare"} under which a printed
// MoovCare QR is counted; its category marks a QR-only card.
nlohmann::json moovcare_stat();

// The module's GET through the program's HTTP client (its hooks add the workstation token). The callable holds
// the client: the code-list pull that runs it on a one-shot thread may outlive whoever built it.
rarazuvuv::HttpGet moovcare_http_get(std::shared_ptr<const core::HttpClient> client);

// Runs `body` on a new named thread that nobody waits for.
using DetachedStarter = std::function<void(std::string name, std::function<void()> body)>;

struct MoovCareGlueOptions {
    // Empty: every download fails at once (and is tried again at the next settings application).
    rarazuvuv::HttpGet http_get{};
    // BASE_API_URL of the main server.
    std::string base_url{};
    // NUM_PHARMA.
    std::string num_pharma{};
    // Where the module and the settings change are logged; null: the application log.
    std::shared_ptr<spdlog::logger> log{};
    // Empty: core::run_detached behind the exception barrier.
    DetachedStarter start_detached{};
    // The basket trigger's time-to-live and clock (empty: the system's monotonic clock).
    double scan_ttl_s = rarazuvuv::SCAN_TTL_S;
    rarazuvuv::Horloge horloge{};
};

// Owned by the program and handed by reference. Thread-safe: the settings are replaced whole under their own
// lock and read by copy; nothing is logged, signalled or called back under it.
class MoovCareGlue {
public:
    explicit MoovCareGlue(MoovCareGlueOptions options = {});
    MoovCareGlue(const MoovCareGlue&) = delete;
    MoovCareGlue& operator=(const MoovCareGlue&) = delete;

    // The settings in force (off at start).
    rarazuvuv::MoovCareSettings settings() const;

    // What the settings applier does with the `moovcare` value of a non-empty settings block: validates it,
    // replaces the settings when they differ (logging "[SETTINGS] moovcare = actif" or "éteint"), then, changed
    // or not, calls maj_codes. True when the settings changed.
    bool apply_settings(const nlohmann::json& moovcare_value);

    // `_est_moovcare`: the line carries the QR for the person at the counter under the current settings.
    bool est_moovcare(const nlohmann::json& e) const;
    // `_separer_qr_seul` under the current settings.
    rarazuvuv::SplitLines separer_qr_seul(const std::vector<nlohmann::json>& eligibilities,
                                          bool elig_poste = true) const;
    // `_moovcare_maj_codes`: when the feature is on and the served `codes_v` must be fetched, starts the
    // "moovcare-codes" thread that downloads it, and returns true; never waits for the download.
    bool maj_codes();
    // `_qr_moovcare`: one block with the settings' url, title and subtitle when at least one line is a MoovCare
    // line; else nothing.
    std::optional<ticket_printer::QrBlock> qr_moovcare(const std::vector<nlohmann::json>& eligibilities) const;

    // The anticancer code list and the basket trigger of the process.
    rarazuvuv::Codes& codes() { return *codes_; }
    const rarazuvuv::Codes& codes() const { return *codes_; }
    rarazuvuv::Declencheur& scan() { return scan_; }

private:
    const MoovCareGlueOptions options_;
    const std::shared_ptr<spdlog::logger> log_;
    // Shared with the download thread, which may outlive this object.
    const std::shared_ptr<rarazuvuv::Codes> codes_;
    rarazuvuv::Declencheur scan_;

    mutable std::mutex mutex_;
    rarazuvuv::MoovCareSettings settings_;
};

} // namespace velmora::counter

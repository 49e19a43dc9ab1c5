#pragma once

// The one client of the renewal service at the counter: the state of a patient, the enrolment, the bag handed
// over (three health-data calls authenticated by the pharmacy's key) and the signal to the main server after an
// enrolment. Every call blocks for up to its deadline and is meant for a background thread (en_fond.h). Nothing
// raises: failures come back as error keys (messages.h); a key the service sends is cut to one line of at most
// core::LOG_VALUE_MAX_BYTES bytes before it goes anywhere. The service is closed at creation: every call answers
// "ferme" and sends nothing until set_actif(true).
//
// Health-data calls follow no redirect and are refused unsent when the base address is not https (loopback
// excepted). Thread-safe: the client keeps no per-call state; `actif` is an atomic flag.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDate>
#include <nlohmann/json.hpp>

#include "core/http.h"
#include "renewal/en_fond.h"

namespace velmora::renewal {

inline constexpr const char* CHEMIN_ETAT = "/api/v1/renouvellement/comptoir/etat/";
inline constexpr const char* CHEMIN_INSCRIRE = "/api/v1/renouvellement/comptoir/inscrire/";
inline constexpr const char* CHEMIN_REMIS = "/api/v1/renouvellement/comptoir/remis/";
inline constexpr const char* CHEMIN_DEMANDE = "/chat/api/renouvellement/demande/";
// Each call is held to its read time-out as a whole: a server that trickles its answer gets no more.
inline constexpr core::HttpTimeouts DELAI_ETAT{.connect_seconds = 1.5, .read_seconds = 2.5, .deadline_seconds = 2.5};
inline constexpr core::HttpTimeouts DELAI_ACTION{.connect_seconds = 8.0, .read_seconds = 8.0, .deadline_seconds = 8.0};
// The largest answer read: a state, an enrolment's or a handover's reply is a small JSON object.
inline constexpr std::size_t REPONSE_MAX_OCTETS = 64 * 1024;

using RefFn = std::function<std::optional<std::string>(const std::string& nom, const std::string& prenom,
                                                        const std::string& naissance)>;

struct ComptoirOptions {
    // Health-data server and main server base URLs; trailing "/" are removed.
    std::string hds_url;
    std::string render_url;
    // The pharmacy's health-data key, read at every call (empty: the service counts as closed). Must not throw.
    std::function<std::string()> api_key;
    // The pharmacy number, read at every call; a failure reads as "injoignable".
    std::function<std::string()> num_pharma;
    // The edition sent with each enrolment.
    std::string source = "wp";
    // The patient's fingerprint of an identity, or nothing when incomplete.
    RefFn ref_fn;
    // The client every call goes through (the one carrying the main server's token hook).
    std::shared_ptr<const core::HttpClient> http;
    // Today's local date, for the enrolment check.
    std::function<QDate()> aujourd_hui;
};

struct Inscription {
    std::string nom{};
    std::string prenom{};
    std::string naissance{};
    nlohmann::json rythme{};
    nlohmann::json restants{};
    std::string commentaire{};
    bool livraison = false;
    std::string prochaine{};
    std::string telephone{};
    bool accord = false;
};

// What an answer of the service gives: its JSON object when the status is 200 and its `ok` is true; otherwise the
// service's `error` (when not empty, cut to one line of at most core::LOG_VALUE_MAX_BYTES bytes, then "… (N
// octets)"), else "http_<status>". `corps` is the answer's body read as JSON, nothing when it is not.
Resultat lire_reponse(long status, std::optional<nlohmann::json> corps);

class Comptoir {
public:
    explicit Comptoir(ComptoirOptions options);

    const std::string& hds() const { return hds_; }
    const std::string& render() const { return render_; }

    bool actif() const { return actif_.load(); }
    // Opens or closes the service; a change is logged ("ouvert" / "fermé"), an unchanged value is not.
    void set_actif(bool on);

    // The fingerprint of that identity, "" when incomplete or when the function fails. No network.
    std::string empreinte(const std::string& nom, const std::string& prenom, const std::string& naissance) const;

    // The patient's state, or nothing on any failure; nothing is sent for an empty fingerprint.
    std::optional<nlohmann::json> etat(const std::string& ref, bool detail = false) const;
    // Checks, then sends the enrolment; after a success signals the main server before returning.
    Resultat inscrire(const Inscription& saisie) const;
    // Marks a bag handed over, by its label's code when given, else by the patient's fingerprint.
    Resultat remis(const std::string& ref, const std::string& code = {}) const;

private:
    Resultat _post(const char* chemin, nlohmann::ordered_json corps, core::HttpTimeouts delai) const;
    void _signaler() const;

    const std::string hds_;
    const std::string render_;
    const ComptoirOptions options_;
    std::atomic<bool> actif_{false};
};

} // namespace velmora::renewal

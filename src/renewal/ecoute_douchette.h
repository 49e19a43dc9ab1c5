#pragma once

// The bag-label scanner listener of the counter: started once, at the first settings block applied while the
// service is open, unless VELMORA_SANS_SCAN is exactly "1"; never stopped before its owner goes. Every code it
// decodes goes to the follow-up's `code_scanne` (the keys still reach the pharmacy software). The first code of
// the run is logged once; no code, device or key is ever logged.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "identity/scan_douchette.h"
#include "platform/raw_input.h"
#include "renewal/comptoir.h"
#include "renewal/suivi_comptoir.h"

namespace velmora::renewal {

inline constexpr const char* SANS_SCAN_VARIABLE = "VELMORA_SANS_SCAN";

struct EcouteDouchetteOptions {
    // The renewal client; null: the program has no renewal service and nothing is started.
    std::shared_ptr<const Comptoir> comptoir;
    // The follow-up once the program made it (null before); read on the listener's thread at every code.
    std::function<std::shared_ptr<SuiviComptoir>()> suivi;
    // Where key events come from.
    std::shared_ptr<platform::RawInputSource> source;
    // The environment variable of that name, or nothing when unset.
    std::function<std::optional<std::string>(const std::string& name)> environnement;
};

class EcouteDouchette {
public:
    explicit EcouteDouchette(EcouteDouchetteOptions options);

    // `_renouv_ecoute_douchette`: starts the listener when allowed and not started yet. Any number of calls,
    // from the thread that applies settings blocks (never two at once).
    void demarrer();
    bool demarree() const { return ecouteur_ != nullptr; }

    // The listener's code callback (its thread).
    static void code_recu(const std::shared_ptr<std::atomic<bool>>& premier,
                          const std::function<std::shared_ptr<SuiviComptoir>()>& suivi, const std::string& ean);

private:
    const EcouteDouchetteOptions options_;
    std::unique_ptr<identity::EcouteurRawInput> ecouteur_;
};

} // namespace velmora::renewal

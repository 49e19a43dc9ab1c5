#include "renewal/ecoute_douchette.h"

#include <exception>
#include <typeinfo>
#include <utility>

#include "core/exception_barrier.h"
#include "renewal/renouv_log.h"

namespace velmora::renewal {

EcouteDouchette::EcouteDouchette(EcouteDouchetteOptions options)
    : options_(std::move(options))
{
}

void EcouteDouchette::code_recu(const std::shared_ptr<std::atomic<bool>>& premier,
                                const std::function<std::shared_ptr<SuiviComptoir>()>& suivi, const std::string& ean)
{
    if (!premier->exchange(true)) {
        renouv_log()->info("[RENOUV] douchette : premier code reçu (Raw Input opérationnel)");
    }
    if (const auto courant = suivi ? suivi() : nullptr) {
        courant->code_scanne(ean);
    }
}

void EcouteDouchette::demarrer()
{
    if (ecouteur_ || !options_.comptoir || !options_.comptoir->actif()) {
        return;
    }
    if (options_.environnement && options_.environnement(SANS_SCAN_VARIABLE) == std::optional<std::string>("1")) {
        return;
    }
    try {
        auto premier = std::make_shared<std::atomic<bool>>(false);
        identity::DecodeurOptions decodeur_options;
        decodeur_options.on_scan = [premier, suivi = options_.suivi](const std::string&, const std::string& ean,
                                                                     const std::string&, long long, int) {
            code_recu(premier, suivi, ean);
        };
        auto ecouteur = std::make_unique<identity::EcouteurRawInput>(
            std::make_unique<identity::Decodeur>(std::move(decodeur_options)), options_.source,
            [](const std::string& raison) { renouv_log()->info("[RENOUV] douchette indisponible : {}", raison); });
        ecouteur_ = std::move(ecouteur);
        ecouteur_->start();
        renouv_log()->info("[RENOUV] écoute douchette démarrée");
    } catch (const std::exception& erreur) {
        renouv_log()->warn("[RENOUV] écoute douchette impossible : {}", core::demangled_type_name(&typeid(erreur)));
    }
}

} // namespace velmora::renewal

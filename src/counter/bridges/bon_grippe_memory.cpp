#include "counter/bridges/bon_grippe_memory.h"

#include <utility>

#include <QString>

#include "core/log.h"
#include "identity/identity_normalise.h"
#include "counter/process/app_log.h"
#include "counter/eligibility/insurance_lookup.h"
#include "vouchers/vaccin_grippe.h"

namespace velmora::counter {

BonGrippeMemory::BonGrippeMemory(BonGrippeMemoryOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
{
}

void BonGrippeMemory::note_vaccin_grippe(std::string_view nom)
{
    std::optional<std::string> libelle = vouchers::vaccin_grippe(nom);
    if (!libelle) {
        return;
    }
    const std::lock_guard lock(vaccin_grippe_lock_);
    libelle_ = std::move(*libelle);
    ts_ = clock_->wall();
}

void BonGrippeMemory::reset_vaccin_grippe()
{
    const std::lock_guard lock(vaccin_grippe_lock_);
    libelle_.clear();
    ts_ = 0.0;
}

std::string BonGrippeMemory::vaccin_grippe_courant() const
{
    const std::lock_guard lock(vaccin_grippe_lock_);
    // The memory follows the wall clock as it stands: set back, a fresh label stays current the longer.
    if (clock_->wall() - ts_ > VACCIN_GRIPPE_TTL_S) {
        return {};
    }
    return libelle_;
}

void bon_grippe_identite_lue(vouchers::IdentiteTenue& identite, const CanonicalIdentityFn& canonique,
    const std::string& nom, const std::string& prenom, const std::optional<std::string>& dob,
    const std::optional<std::string>& label)
{
    std::optional<vouchers::NomPrenom> paire;
    if (label && !label->empty() && canonique) {
        paire = canonique(*label, nom, prenom);
    }
    std::string naissance;
    if (dob && !dob->empty()) {
        naissance = identity::naissance_affichable(QString::fromStdString(*dob)).toStdString();
    }
    identite.lue(nom, prenom, naissance, paire);
}

nlohmann::json bon_grippe_assurance(const InsuranceProviderFn& provider, const std::string& nom,
    const std::string& prenom, const std::string& naissance)
{
    const nlohmann::json offline{{"status", INSURANCE_OFFLINE}};
    if (!provider) {
        return offline;
    }
    try {
        return provider(nom, prenom, naissance);
    } catch (...) {
        core::logger(APP_LOGGER_NAME)->debug("[BON-GRIPPE] recherche d'assurance en échec");
        return offline;
    }
}

} // namespace velmora::counter

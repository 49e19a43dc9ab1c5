#include "main/model/ecran_journal.h"

#include "core/log.h"
#include "main/process/app_log.h"
#include "rarazuvuv/ecran_thread.h"

#include <exception>
#include <utility>

namespace velmora::counter {

namespace {

// Boxes older than this before a sale start belong to an earlier sale.
constexpr double EARLIER_SALE_MARGIN_S = 3.0;

// Runs `step` and drops any ordinary failure: these calls are side channels of the sale.
template <class Step>
void swallowing(Step&& step) noexcept
{
    try {
        std::forward<Step>(step)();
    } catch (const std::exception&) {
    } catch (...) {
    }
}

// The trevalix view when the controller exists and its flag is on.
std::optional<TrevalixView> enabled_trevalix(const EcranJournalOptions& options)
{
    if (!options.trevalix) {
        return std::nullopt;
    }
    auto view = options.trevalix();
    if (!view || !view->enabled || !view->codes || !view->enabled()) {
        return std::nullopt;
    }
    return view;
}

} // namespace

std::optional<std::chrono::year_month_day> date_poso(const std::optional<rarazuvuv::BirthDate>& naissance)
{
    if (!naissance || naissance->annee < 1000 || naissance->mois < 1 || naissance->mois > 12 || naissance->jour < 1 ||
        naissance->jour > 31) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{naissance->annee},
                                           std::chrono::month{static_cast<unsigned>(naissance->mois)},
                                           std::chrono::day{static_cast<unsigned>(naissance->jour)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

bool boxes_from_earlier_sale(const std::vector<HeldBox>& boxes, double debut)
{
    for (const HeldBox& box : boxes) {
        if (box.ts && *box.ts < debut - EARLIER_SALE_MARGIN_S) {
            return true;
        }
    }
    return false;
}

EcranJournal::EcranJournal(EcranJournalOptions options) : options_(std::move(options))
{
    if (!options_.module_present) {
        return;
    }
    ecran_ = std::make_shared<rarazuvuv::SuiviEcran>(rarazuvuv::SuiviEcranOptions{
        .clock = options_.clock,
        .compteur = options_.mesure,
        .journal = &EcranJournal::journal,
        .evenement = [this](const std::string& nom, const rarazuvuv::ScreenEventInfo& info) {
            _ecran_evenement(nom, &info);
        },
    });
}

void EcranJournal::journal(const std::string& ligne)
{
    rarazuvuv::journal_ecran(core::logger(APP_LOGGER_NAME))(ligne);
}

bool EcranJournal::_ecran_identite_fiable() const
{
    if (!ecran_ || !actif()) {
        return false;
    }
    try {
        return ecran_->identite_fiable();
    } catch (...) {
        return false;
    }
}

void EcranJournal::_ecran_poso_identite(const rarazuvuv::PatientPresent* info) const
{
    if (!_ecran_identite_fiable()) {
        return;
    }
    const rarazuvuv::PatientPresent vide;
    const rarazuvuv::PatientPresent& payload = info != nullptr ? *info : vide;
    if (payload.nom.empty() || payload.prenom.empty()) {
        return;
    }
    const auto dob = date_poso(payload.naissance);
    if (payload.motif != "rappel" && options_.mesure) {
        options_.mesure("ecran_poso_identite_ecran", 1);
    }
    if (options_.identite_poso) {
        options_.identite_poso(payload.nom, payload.prenom, dob, "ecran");
    }
}

void EcranJournal::_ecran_evenement(const std::string& nom, const rarazuvuv::ScreenEventInfo* info) const
{
    if (nom == "patient_present") {
        const auto* present = info != nullptr ? std::get_if<rarazuvuv::PatientPresent>(info) : nullptr;
        _ecran_poso_identite(present);
    } else if (nom == "patient_parti") {
        const auto* parti = info != nullptr ? std::get_if<rarazuvuv::PatientParti>(info) : nullptr;
        if (parti != nullptr && parti->motif == "vide" && _ecran_identite_fiable() && options_.identite_poso_reset) {
            options_.identite_poso_reset("ecran_patient_parti", "ecran");
        }
    } else if (nom == "vente_debut") {
        const auto* debut = info != nullptr ? std::get_if<rarazuvuv::VenteDebut>(info) : nullptr;
        sale_start(debut != nullptr ? debut->t : 0.0);
    }
}

void EcranJournal::sale_start(double t) const
{
    swallowing([&] {
        const auto trevalix = enabled_trevalix(options_);
        if (!trevalix) {
            return;
        }
        const bool fusion = boxes_from_earlier_sale(trevalix->codes(), t);
        if (options_.mesure) {
            options_.mesure(fusion ? "ecran_ordo_fusion_vente" : "ecran_ordo_vente_neuve", 1);
        }
    });
}

void EcranJournal::_ecran_zevevidaz(std::string_view cip) const
{
    if (ecran_) {
        swallowing([&] { ecran_->noter_zevevidaz(cip); });
    }
}

void EcranJournal::_ecran_envoi(const std::vector<std::string>& batch, bool avec_patient) const
{
    if (!ecran_) {
        return;
    }
    swallowing([&] {
        const rarazuvuv::CodesPoste codes(batch.begin(), batch.end());
        ecran_->comparer_envoi(codes, avec_patient);
    });
}

void EcranJournal::_ecran_controle(bool patient_present) const
{
    if (!ecran_) {
        return;
    }
    swallowing([&] {
        std::optional<rarazuvuv::CodesPoste> codes;
        if (const auto trevalix = enabled_trevalix(options_)) {
            codes.emplace();
            for (const HeldBox& box : trevalix->codes()) {
                codes->push_back(box.cip);
            }
        }
        ecran_->au_controle(patient_present, codes);
    });
}

void EcranJournal::_ecran_patient_ocr(std::string_view nom, std::string_view prenom, const rarazuvuv::AgeValue& age,
                                      const rarazuvuv::DateValue& dob, std::optional<std::string_view> etat) const
{
    if (ecran_) {
        swallowing([&] { ecran_->comparer_patient_ocr(nom, prenom, age, dob, etat); });
    }
}

} // namespace velmora::counter

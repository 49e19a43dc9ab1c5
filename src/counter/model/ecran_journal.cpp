#include "counter/model/ecran_journal.h"

#include "core/log.h"
#include "counter/process/app_log.h"
#include "rarazuvuv/ecran_thread.h"

#include <atomic>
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

struct EcranJournal::State {
    explicit State(EcranJournalOptions journal_options)
        : options(std::move(journal_options))
    {
    }

    bool identite_fiable() const;
    void poso_identite(const rarazuvuv::PatientPresent* info) const;
    void evenement(const std::string& nom, const rarazuvuv::ScreenEventInfo* info) const;
    void sale_start(double t) const;

    const EcranJournalOptions options;
    std::atomic<bool> actif{true};
    // Set once, right after construction, before the tracker can raise anything.
    std::shared_ptr<rarazuvuv::SuiviEcran> ecran;
};

EcranJournal::EcranJournal(EcranJournalOptions options)
    : state_(std::make_shared<State>(std::move(options)))
{
    if (!state_->options.module_present) {
        return;
    }
    state_->ecran = std::make_shared<rarazuvuv::SuiviEcran>(rarazuvuv::SuiviEcranOptions{
        .clock = state_->options.clock,
        .compteur = state_->options.mesure,
        .journal = &EcranJournal::journal,
        .evenement = [weak = std::weak_ptr<const State>(state_)](const std::string& nom,
                                                                  const rarazuvuv::ScreenEventInfo& info) {
            if (const auto state = weak.lock()) {
                state->evenement(nom, &info);
            }
        },
    });
}

std::shared_ptr<rarazuvuv::SuiviEcran> EcranJournal::ecran() const
{
    return state_->ecran;
}

void EcranJournal::set_actif(bool actif)
{
    state_->actif.store(actif);
}

bool EcranJournal::actif() const
{
    return state_->actif.load();
}

void EcranJournal::journal(const std::string& ligne)
{
    rarazuvuv::journal_ecran(core::logger(APP_LOGGER_NAME))(ligne);
}

bool EcranJournal::_ecran_identite_fiable() const
{
    return state_->identite_fiable();
}

void EcranJournal::_ecran_poso_identite(const rarazuvuv::PatientPresent* info) const
{
    state_->poso_identite(info);
}

void EcranJournal::_ecran_evenement(const std::string& nom, const rarazuvuv::ScreenEventInfo* info) const
{
    state_->evenement(nom, info);
}

bool EcranJournal::State::identite_fiable() const
{
    if (!ecran || !actif.load()) {
        return false;
    }
    try {
        return ecran->identite_fiable();
    } catch (...) {
        return false;
    }
}

void EcranJournal::State::poso_identite(const rarazuvuv::PatientPresent* info) const
{
    if (!identite_fiable()) {
        return;
    }
    const rarazuvuv::PatientPresent vide;
    const rarazuvuv::PatientPresent& payload = info != nullptr ? *info : vide;
    if (payload.nom.empty() || payload.prenom.empty()) {
        return;
    }
    const auto dob = date_poso(payload.naissance);
    if (payload.motif != "rappel" && options.mesure) {
        options.mesure("ecran_poso_identite_ecran", 1);
    }
    if (options.identite_poso) {
        options.identite_poso(payload.nom, payload.prenom, dob, "ecran");
    }
}

void EcranJournal::State::evenement(const std::string& nom, const rarazuvuv::ScreenEventInfo* info) const
{
    if (nom == "patient_present") {
        const auto* present = info != nullptr ? std::get_if<rarazuvuv::PatientPresent>(info) : nullptr;
        poso_identite(present);
    } else if (nom == "patient_parti") {
        const auto* parti = info != nullptr ? std::get_if<rarazuvuv::PatientParti>(info) : nullptr;
        if (parti != nullptr && parti->motif == "vide" && identite_fiable() && options.identite_poso_reset) {
            options.identite_poso_reset("ecran_patient_parti", "ecran");
        }
    } else if (nom == "vente_debut") {
        const auto* debut = info != nullptr ? std::get_if<rarazuvuv::VenteDebut>(info) : nullptr;
        sale_start(debut != nullptr ? debut->t : 0.0);
    }
}

void EcranJournal::State::sale_start(double t) const
{
    swallowing([&] {
        const auto trevalix = enabled_trevalix(options);
        if (!trevalix) {
            return;
        }
        const bool fusion = boxes_from_earlier_sale(trevalix->codes(), t);
        if (options.mesure) {
            options.mesure(fusion ? "ecran_ordo_fusion_vente" : "ecran_ordo_vente_neuve", 1);
        }
    });
}

void EcranJournal::_ecran_zevevidaz(std::string_view cip) const
{
    if (const auto& ecran = state_->ecran) {
        swallowing([&] { ecran->noter_zevevidaz(cip); });
    }
}

void EcranJournal::_ecran_envoi(const std::vector<std::string>& batch, bool avec_patient) const
{
    const auto& ecran = state_->ecran;
    if (!ecran) {
        return;
    }
    swallowing([&] {
        const rarazuvuv::CodesPoste codes(batch.begin(), batch.end());
        ecran->comparer_envoi(codes, avec_patient);
    });
}

void EcranJournal::_ecran_controle(bool patient_present) const
{
    const auto& ecran = state_->ecran;
    if (!ecran) {
        return;
    }
    swallowing([&] {
        std::optional<rarazuvuv::CodesPoste> codes;
        if (const auto trevalix = enabled_trevalix(state_->options)) {
            codes.emplace();
            for (const HeldBox& box : trevalix->codes()) {
                codes->push_back(box.cip);
            }
        }
        ecran->au_controle(patient_present, codes);
    });
}

void EcranJournal::_ecran_patient_ocr(std::string_view nom, std::string_view prenom, const rarazuvuv::AgeValue& age,
                                      const rarazuvuv::DateValue& dob, std::optional<std::string_view> etat) const
{
    if (const auto& ecran = state_->ecran) {
        swallowing([&] { ecran->comparer_patient_ocr(nom, prenom, age, dob, etat); });
    }
}

} // namespace velmora::counter

/*
 * Links the settings dialog to the running station state and the settings store. dialog_inputs()
 * reads the state into one set of values, including a printer contract whose callbacks lead back
 * to _activer_impression() and _retirer_impression(). Those two and _apply_num_comptoir() keep one
 * order: write the store, stop with an error line if it refuses, and only then change the state.
 */
#include "counter/station/poste_glue.h"

#include <optional>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "ticket_printer/ticket_printer.h"

namespace velmora::counter {

namespace {

constexpr std::string_view HOTE_INCONNU = "ce poste";

} // namespace

PosteGlue::PosteGlue(StationState& state, settings::ConfigStore& config, PosteGlueServices services)
    : state_(state)
    , config_(config)
    , services_(std::move(services))
{
    if (!services_.log) {
        services_.log = core::logger("velmora");
    }
    if (!services_.lister_imprimantes) {
        services_.lister_imprimantes = [] { return ticket_printer::list_printers(); };
    }
}

PosteDialogInputs PosteGlue::dialog_inputs()
{
    const StationInfo& identite = state_.identity();
    // The scale callback captures the state rather than this object, so it depends on the state's
    // lifetime alone. It asks for the display at each call instead of keeping a factor read now.
    StationState& state = state_;
    return PosteDialogInputs{
        .num_pharma = identite.num_pharma,
        .hostname = identite.hostname.empty() ? std::string(HOTE_INCONNU) : identite.hostname,
        .version = identite.velmora_version,
        .comptoir = state_.num_comptoir(),
        .pris = state_.comptoirs_pris(),
        .scale = [&state](int n) { return state.display().s(n); },
        .imprimante = _imprimante_poste(),
    };
}

std::shared_ptr<settings::poste::ImprimantePoste> PosteGlue::_imprimante_poste()
{
    const PrinterValues imprimante = state_.printer();
    if (!imprimante.can_print) {
        return nullptr;
    }
    // The three values are a snapshot. Neither activer nor retirer updates them in this contract,
    // so a dialog opened later needs a new one.
    auto contrat = std::make_shared<settings::poste::ImprimantePoste>();
    contrat->actif = imprimante.ticket_printing_enabled;
    contrat->nom = imprimante.printer_name;
    contrat->backend = imprimante.print_backend;
    contrat->lister = services_.lister_imprimantes;
    // The test runs on the printer dialog's worker, which may outlive the dialog: it holds its own copy.
    contrat->tester = [imprimer = services_.imprimer_test](const std::string& nom, const std::string& backend) {
        // Calling an empty std::function would throw std::bad_function_call on the worker; a
        // failed result with a text is returned instead.
        if (!imprimer) {
            return settings::poste::ResultatTest{false, std::string("Impression de test indisponible")};
        }
        return imprimer(nom, backend);
    };
    // The program's glue outlives every dialog it opens.
    contrat->activer = [glue = this](const std::string& nom, const std::string& backend) {
        glue->_activer_impression(nom, backend);
    };
    contrat->retirer = [glue = this] { glue->_retirer_impression(); };
    return contrat;
}

void PosteGlue::_activer_impression(const std::string& nom, const std::string& backend)
{
    const bool enregistre = config_.update_printer_settings(settings::PrinterSettingsUpdate {
        .printer_name = nom,
        .ticket_printer_calibrated = true,
        .ticket_printing_enabled = true,
        .print_backend = backend,
    });
    if (!enregistre) {
        services_.log->error("[POSTE] Imprimante ticket non enregistrée : rien n'est appliqué");
        return;
    }
    // Read again after the write, not taken from the contract's snapshot, so that fields of the
    // printer values not set here keep their current content.
    PrinterValues valeurs = state_.printer();
    valeurs.printer_name = nom;
    state_.set_ticket_printer_calibrated(true);
    valeurs.ticket_printing_enabled = true;
    valeurs.print_backend = backend;
    state_.set_printer(std::move(valeurs));
}

void PosteGlue::_retirer_impression()
{
    // The update carries the switch alone; name, back-end and calibration are left out so that
    // printing can be switched on again with them.
    if (!config_.update_printer_settings(settings::PrinterSettingsUpdate {.ticket_printing_enabled = false})) {
        services_.log->error("[POSTE] Retrait de l'imprimante ticket non enregistré : rien n'est appliqué");
        return;
    }
    PrinterValues valeurs = state_.printer();
    valeurs.ticket_printing_enabled = false;
    state_.set_printer(std::move(valeurs));
}

bool PosteGlue::_apply_num_comptoir(int valeur)
{
    std::optional<long long> enregistre;
    // Saving can fail in two ways: an exception, caught here and turned into its text, or an empty
    // result, tested next. Both return false before the state is touched.
    if (const auto echec = core::failure_text_of([&] { enregistre = config_.update_num_comptoir(valeur); })) {
        services_.log->error("[POSTE] Numéro de comptoir non enregistré : {}", core::capped_for_log(*echec));
        return false;
    }
    if (!enregistre) {
        services_.log->error("[POSTE] Numéro de comptoir {} non enregistré : le poste garde le comptoir {}", valeur,
                             state_.num_comptoir());
        return false;
    }
    // The state takes the number the store answered with, which may differ from the one asked for.
    // It is then read back, so the log line and the re-enrolment use the number the state really
    // holds.
    state_.set_num_comptoir(static_cast<int>(*enregistre));
    const int numero = state_.num_comptoir();
    services_.log->info("[POSTE] Numéro de comptoir = {} (appliqué à chaud)", numero);
    if (!services_.reenroler) {
        return true;
    }
    // The number is already saved and applied at this point, so a failing re-enrolment leaves a
    // debug line and the result stays true. Whether a re-enrolment started is not looked at.
    if (const auto echec = core::failure_text_of([&] { services_.reenroler(numero); })) {
        services_.log->debug("[POSTE] ré-enrôlement du poste impossible : {}", core::capped_for_log(*echec));
    }
    return true;
}

} // namespace velmora::counter

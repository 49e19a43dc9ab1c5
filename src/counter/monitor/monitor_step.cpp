#include "counter/monitor/monitor_step.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <spdlog/fmt/fmt.h>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "counter/model/eligibility_recall.h"
#include "counter/monitor/monitor_query.h"
#include "counter/monitor/wall_delay.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace monitor_step_detail {

bool filled(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

std::optional<std::string> region_digest(const PatientPanelRead& read)
{
    if (read.region_digest.empty()) {
        return std::nullopt;
    }
    return read.region_digest;
}

MonitorIdentity identity_of(const PatientPanelRead& read)
{
    return MonitorIdentity{.nom = read.nom,
                           .prenom = read.prenom,
                           .age = read.age ? std::optional<long long>(*read.age) : std::nullopt,
                           .dob = read.dob};
}

void log_line(const PanelAlertLine& line)
{
    app_log()->log(line.level, line.text);
}

} // namespace monitor_step_detail

std::string_view panel_reset_subject(const std::optional<std::string>& etat)
{
    if (etat == panel_state_text(PanelState::Patient)) {
        return "Encart illisible";
    }
    if (etat == panel_state_text(PanelState::Vide)) {
        return "Encart vide";
    }
    return "Encart sans patient lisible";
}

std::string iso_date_text(CalendarDate date)
{
    return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

MonitorStep::MonitorStep(MonitorServices services, MonitorModel model, std::shared_ptr<const core::Clock> clock,
                         const core::Event& stop)
    : services_(std::move(services)), model_(model), clock_(std::move(clock)), stop_(stop)
{
    if (!clock_) {
        throw std::invalid_argument("MonitorStep needs a clock");
    }
}

void MonitorStep::mesure(const std::string& name) const
{
    if (services_.mesure) {
        services_.mesure(name);
    }
}

void MonitorStep::flush_basket(const std::string& reason) const
{
    if (!services_.session_force_send) {
        return;
    }
    try {
        services_.session_force_send(reason);
    } catch (...) {
        app_log()->debug("[PATIENT] flush basket error: {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
    }
}

void MonitorStep::tick()
{
    // A. Server availability.
    const bool serveur = services_.ensure_server_discovered && services_.ensure_server_discovered(stop_);
    if (serveur && !memory_.serveur_vu) {
        memory_.last_hash.reset();
    }
    memory_.serveur_vu = serveur;

    // B. Billing window.
    const auto hwnd = services_.find_billing_window ? services_.find_billing_window() : std::nullopt;
    const double now = clock_->wall();
    if (!hwnd) {
        window_absent(now);
        return;
    }
    model_.patient_state.set_patient_state({.window_last_seen = now});

    // C. Reading the panel.
    PatientPanelRead read = services_.ocr_patient_region ? services_.ocr_patient_region(*hwnd) : PatientPanelRead{};
    if (services_.fact_watch) {
        services_.fact_watch(hwnd, read.nom, read.prenom);
    }
    const MonitorIdentity ocr_identity = monitor_step_detail::identity_of(read);
    MonitorIdentity identity = ocr_identity;
    if (services_.vitale_resolve) {
        identity = services_.vitale_resolve(ocr_identity);
        if (identity != ocr_identity) {
            read.region_digest.clear();
        }
    }
    if (const auto line = note_panel_visibility(memory_.panel_alert, now, read.diag)) {
        monitor_step_detail::log_line(*line);
    }

    // D. Unchanged image.
    const auto region_hash = monitor_step_detail::region_digest(read);
    if (region_hash && region_hash == memory_.last_hash) {
        if (services_.suivi_confirmer && services_.suivi_confirmer() && services_.trevalix_identity_reset) {
            services_.trevalix_identity_reset("encart_vide");
        }
        return;
    }
    memory_.last_hash = region_hash;

    classify_and_ask(identity, read.diag, serveur, now);
}

void MonitorStep::window_absent(double now)
{
    if (services_.vitale_end_sale) {
        services_.vitale_end_sale();
    }
    if (services_.fact_watch) {
        services_.fact_watch(std::nullopt, std::nullopt, std::nullopt);
    }
    if (services_.bon_grippe_perdue) {
        services_.bon_grippe_perdue();
    }
    const PatientState state = model_.patient_state.get_patient_state();
    if (state.status != PATIENT_STATUS_IDLE
        && wall_delay_exceeded(state.window_last_seen, now, PATIENT_ABSENT_CLEAR_DELAY)) {
        app_log()->info("[PATIENT] Billing window absent >{:.0f}s — clearing patient state",
                        PATIENT_ABSENT_CLEAR_DELAY);
        PatientStateUpdate clear = patient_reset_update();
        clear.window_last_seen = 0.0;
        model_.patient_state.set_patient_state(clear);
        memory_.last_hash.reset();
        memory_.last_nom_prenom = {};
        flush_basket("patient_window_closed");
        model_.recall.reset_eligibilities();
        if (services_.trevalix_identity_reset) {
            services_.trevalix_identity_reset("window_gone");
        }
    }
    reset_panel_visibility(memory_.panel_alert);
}

void MonitorStep::classify_and_ask(const MonitorIdentity& identity, const std::optional<PanelDiagnostic>& diag,
                                   bool serveur, double now)
{
    // E. Panel classification.
    const bool full = monitor_step_detail::filled(identity.nom) && monitor_step_detail::filled(identity.prenom);
    std::optional<std::string> etat;
    if (full) {
        etat = std::string(panel_state_text(PanelState::Patient));
    } else if (diag) {
        etat = std::string(panel_state_text(diag->etat));
    }
    if (services_.ecran_patient_ocr) {
        services_.ecran_patient_ocr(identity, etat);
    }
    if (!full) {
        if (etat == panel_state_text(PanelState::Patient)) {
            mesure("encart_patient_illisible");
            if (services_.suivi_patient_illisible && services_.suivi_patient_illisible()) {
                flush_basket("patient_changed");
            }
        } else if (etat == panel_state_text(PanelState::Vide)) {
            mesure("encart_vide");
            if (services_.suivi_encart_vide && services_.suivi_encart_vide()) {
                app_log()->info("[PATIENT] Encart vide — le patient est parti");
                if (services_.trevalix_identity_reset) {
                    services_.trevalix_identity_reset("encart_vide");
                }
            }
        } else {
            mesure("encart_masque");
            if (services_.suivi_encart_inconnu) {
                services_.suivi_encart_inconnu();
            }
        }
        if (services_.bon_grippe_perdue) {
            services_.bon_grippe_perdue();
        }
        if (memory_.last_nom_prenom != NomPrenom{}) {
            memory_.last_nom_prenom = {};
            model_.patient_state.set_patient_state(patient_reset_update());
            app_log()->info("[PATIENT] {} — état patient remis à zéro (éligibilités gardées en cache {:.0f}s)",
                            panel_reset_subject(etat), ELIGIBILITIES_RECALL_TTL_S);
        }
        return;
    }

    // F. Identity read.
    const std::string& nom = *identity.nom;
    const std::string& prenom = *identity.prenom;
    const std::optional<std::string> dob_iso =
        identity.dob ? std::optional<std::string>(iso_date_text(*identity.dob)) : std::nullopt;
    const NomPrenom read_pair{nom, prenom};
    mesure("encart_patient_lu");
    const bool autre_personne = services_.suivi_patient_lu && services_.suivi_patient_lu(nom, prenom);
    if (services_.bon_grippe_identite_lue) {
        services_.bon_grippe_identite_lue(nom, prenom, dob_iso, std::nullopt);
    }
    if (read_pair != memory_.last_age_identity) {
        if (memory_.last_age_identity != NomPrenom{} && autre_personne) {
            flush_basket("patient_changed");
        }
        memory_.last_age_identity = read_pair;
        if (services_.reset_patient_age) {
            services_.reset_patient_age();
        } else {
            model_.checkup.reset_patient_age();
        }
        model_.recall.reset_eligibilities();
    }
    if (identity.age) {
        model_.checkup.note_patient_age(identity.age, AgeSource::Ocr);
        model_.patient_state.set_patient_state({.age = std::optional<long long>(identity.age)});
    }
    model_.recall.touch_eligibilities(nom, prenom);
    model_.visits.set_current_passage(model_.visits.passage_key(nom, prenom));
    if (services_.trevalix_identity) {
        services_.trevalix_identity(nom, prenom, std::nullopt, dob_iso);
    }

    // G. Whether to ask the eligibility server.
    if (!serveur) {
        if (read_pair != memory_.sans_serveur_note) {
            memory_.sans_serveur_note = read_pair;
            mesure("dossier_sans_serveur");
        }
        return;
    }
    if (read_pair == memory_.last_nom_prenom) {
        if (!(memory_.retry_ambiguous_with_dob && identity.dob)) {
            return;
        }
        app_log()->info("[PATIENT] Retrying ambiguous match — birth date now readable");
    }
    memory_.last_nom_prenom = read_pair;
    memory_.retry_ambiguous_with_dob = false;
    query_and_show(services_, model_, memory_, identity, now, stop_);
}

} // namespace velmora::counter

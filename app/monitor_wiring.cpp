#include "app/monitor_wiring.h"

#include <charconv>

#include "core/threads.h"

#include "counter/bridges/bon_grippe_memory.h"
#include "counter/bridges/person_reset.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/monitor/monitor_query.h"
#include "counter/panel/billing_window_watch.h"
#include "rarazuvuv/moovcare_qr.h"

namespace velmora::app {

namespace {

std::optional<unsigned> digits_of(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

identity::vitale::OcrIdentity card_query_of(const counter::MonitorIdentity& identity)
{
    identity::vitale::OcrIdentity ocr{
        .nom = QString::fromStdString(identity.nom.value_or(std::string())),
        .prenom = QString::fromStdString(identity.prenom.value_or(std::string())),
    };
    if (identity.age) {
        ocr.age = static_cast<int>(*identity.age);
    }
    if (identity.dob) {
        ocr.dob = QDate(static_cast<int>(identity.dob->year()), static_cast<int>(static_cast<unsigned>(identity.dob->month())),
                        static_cast<int>(static_cast<unsigned>(identity.dob->day())));
    }
    return ocr;
}

std::optional<std::string> text_or_nothing(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
}

counter::MonitorIdentity monitor_identity_of(const identity::vitale::OcrIdentity& card)
{
    counter::MonitorIdentity identity{.nom = text_or_nothing(card.nom), .prenom = text_or_nothing(card.prenom)};
    if (card.age) {
        identity.age = *card.age;
    }
    if (card.dob && card.dob->isValid()) {
        identity.dob = std::chrono::year_month_day{std::chrono::year{card.dob->year()},
                                                   std::chrono::month{static_cast<unsigned>(card.dob->month())},
                                                   std::chrono::day{static_cast<unsigned>(card.dob->day())}};
    }
    return identity;
}

rarazuvuv::AgeValue age_value_of(const std::optional<long long>& age)
{
    if (!age) {
        return std::monostate{};
    }
    return static_cast<int>(*age);
}

rarazuvuv::DateValue date_value_of(const std::optional<counter::CalendarDate>& dob)
{
    if (!dob) {
        return std::monostate{};
    }
    return *dob;
}

} // namespace

std::optional<std::chrono::year_month_day> iso_date_of(const std::optional<std::string>& text)
{
    if (!text || text->size() < 10 || (*text)[4] != '-' || (*text)[7] != '-') {
        return std::nullopt;
    }
    const std::string_view view(*text);
    const auto year = digits_of(view.substr(0, 4));
    const auto month = digits_of(view.substr(5, 2));
    const auto day = digits_of(view.substr(8, 2));
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                           std::chrono::day{*day}};
    return date.ok() ? std::optional<std::chrono::year_month_day>(date) : std::nullopt;
}

namespace {

// The identity, flu-voucher and screen-reading hooks of the first half of the step.
void bind_identity_hooks(counter::MonitorServices& services, ProgramObjects& objects)
{
    const auto vitale = objects.vitale;
    if (vitale) {
        services.vitale_end_sale = [vitale] { vitale->end_sale(); };
        services.vitale_resolve = [vitale](const counter::MonitorIdentity& ocr_identity) {
            const identity::vitale::OcrIdentity query = card_query_of(ocr_identity);
            const auto answer = vitale->resolve(query, true);
            return (!answer || *answer == query) ? ocr_identity : monitor_identity_of(*answer);
        };
    }

    const auto held = objects.bon_grippe_identite;
    services.bon_grippe_perdue = [held] { held->perdue(); };
    services.bon_grippe_identite_lue = [held](const std::string& nom, const std::string& prenom,
                                              const std::optional<std::string>& dob,
                                              const std::optional<std::string>& label) {
        counter::bon_grippe_identite_lue(
            *held,
            [](const std::string& full_label, const std::string& ocr_nom, const std::string& ocr_prenom) {
                const counter::CanonicalIdentity canonical = counter::identite_canonique(
                    counter::PatientNames{.label = full_label, .nom = ocr_nom, .prenom = ocr_prenom});
                return vouchers::NomPrenom{.nom = canonical.nom, .prenom = canonical.prenom};
            },
            nom, prenom, dob, label);
    };

    const auto trevalix = objects.trevalix;
    services.trevalix_identity = [trevalix](const std::string& nom, const std::string& prenom,
                                            const std::optional<std::string>& label,
                                            const std::optional<std::string>& dob) {
        trevalix->_trevalix_identity(nom, prenom, label, iso_date_of(dob));
    };
    services.trevalix_identity_reset = [trevalix](const std::string& reason) {
        trevalix->_trevalix_identity_reset(reason);
    };

    const auto journal = objects.ecran_journal;
    services.ecran_patient_ocr = [journal](const counter::MonitorIdentity& reading,
                                           const std::optional<std::string>& etat) {
        journal->_ecran_patient_ocr(reading.nom.value_or(std::string()), reading.prenom.value_or(std::string()),
                                    age_value_of(reading.age), date_value_of(reading.dob),
                                    etat ? std::optional<std::string_view>(*etat) : std::nullopt);
    };

    counter::CheckupGate* const checkup = objects.checkup_gate.get();
    const auto strips = objects.test_strips;
    const auto flu = objects.bon_grippe;
    const auto autre = objects.vaccin_autre;
    const auto opioide = objects.opioide_scanne;
    counter::MoovCareGlue* const moovcare = objects.moovcare.get();
    services.reset_patient_age = [checkup, strips, flu, autre, opioide, moovcare] {
        counter::reset_patient_age(counter::PerPersonMemories{.checkup = *checkup,
                                                              .strips = *strips,
                                                              .vaccin_grippe = *flu,
                                                              .vaccin_autre = *autre,
                                                              .opioide_scanne = *opioide,
                                                              .moovcare_scan = moovcare->scan()});
    };
}

// The MoovCare, test-strip and health-data hooks of the reply's filters.
void bind_reply_hooks(counter::MonitorServices& services, ProgramObjects& objects)
{
    counter::MoovCareGlue* const moovcare = objects.moovcare.get();
    services.moovcare_active = [moovcare] { return !moovcare->settings().empty(); };
    services.separer_qr_seul = [moovcare](const counter::Items& eligibilities, bool elig_poste) {
        rarazuvuv::SplitLines split = moovcare->separer_qr_seul(eligibilities, elig_poste);
        return std::make_pair(std::move(split.kept), std::move(split.qr_only));
    };
    services.historique_anticancer = [](const counter::Items& items) {
        return rarazuvuv::historique_anticancer(items);
    };
    services.moovcare_carte_scan = [](const std::optional<std::string>& member_id) {
        return rarazuvuv::carte_scan(
            {{"member_id", member_id ? nlohmann::json(*member_id) : nlohmann::json(nullptr)}});
    };
    services.cartes_qr_seul = [](const counter::Items& items) { return rarazuvuv::cartes_qr_seul(items); };
    services.moovcare_armer = [moovcare](const std::optional<nlohmann::json>& card) {
        return moovcare->scan().armer(card);
    };

    const auto strips = objects.test_strips;
    services.note_pending_strips = [strips](const std::string& nom, const std::string& prenom,
                                            const counter::Items& pending) {
        strips->note_pending_strips(nom, prenom, pending);
    };
    services.filtrer_constat_bandelettes = [strips](const counter::Items& eligibilities, const std::string& nom,
                                                    const std::string& prenom) {
        return strips->filtrer_constat_bandelettes(eligibilities, nom, prenom);
    };

    counter::StationState* const state = &objects.state;
    counter::HdsRefusals* const refusals = objects.hds_refusals.get();
    counter::HdsAccompaniments* const accompaniments = objects.hds_accompaniments.get();
    services.hds_patient_ref = [state](const nlohmann::json& ti) {
        return counter::hds_patient_ref(state->identity().num_pharma, ti);
    };
    services.hds_check_refusals = [refusals](const std::string& patient_ref, const std::vector<std::string>& keys) {
        return refusals->check(patient_ref, keys);
    };
    services.identite_canonique = [](const std::optional<std::string>& label, const std::string& nom,
                                     const std::string& prenom) {
        const counter::CanonicalIdentity canonical = counter::identite_canonique(
            counter::PatientNames{.label = label.value_or(std::string()), .nom = nom, .prenom = prenom});
        return std::make_pair(canonical.nom, canonical.prenom);
    };
    services.hds_accomp_patient_ref = [state](const std::string& nom, const std::string& prenom,
                                              const std::optional<std::string>& naissance) {
        return counter::hds_accomp_patient_ref(state->identity().num_pharma, nom, prenom,
                                               naissance.value_or(std::string()));
    };
    services.hds_accomp_aliases = [state](const std::string& nom, const std::string& prenom,
                                          const std::optional<std::string>& naissance) {
        return counter::hds_accomp_aliases(state->identity().num_pharma, nom, prenom,
                                           naissance.value_or(std::string()));
    };
    services.set_lgo_seances = [accompaniments](const std::optional<std::string>& patient_ref,
                                                const nlohmann::json& entretiens) {
        accompaniments->set_lgo_seances(patient_ref.value_or(std::string()), entretiens);
    };
    services.apply_accompaniment_cycle = [accompaniments](const counter::Items& items,
                                                          const std::optional<std::string>& patient_ref,
                                                          const counter::FingerprintAliases& aliases) {
        return accompaniments->apply_accompaniment_cycle(items, patient_ref.value_or(std::string()), aliases);
    };
}

} // namespace

counter::MonitorServices monitor_services(ProgramObjects& objects, MonitorWiringInputs inputs)
{
    counter::StationState* const state = &objects.state;
    counter::EligibilityDiscovery* const discovery = objects.discovery.get();
    counter::EligibilityClient* const client = objects.eligibility_client.get();
    counter::UsageStats* const stats = objects.usage_stats.get();
    counter::Telemetry* const telemetry = objects.telemetry.get();
    counter::CheckupQr* const checkup_qr = objects.checkup_qr.get();
    const auto suivi = objects.suivi;
    const auto capture = inputs.capture;
    const auto session = inputs.session;

    counter::MonitorServices services;
    services.renouv_ref_lue = [slot = objects.renouv_suivi](const std::optional<std::string>& patient_ref) {
        if (const auto renouv = slot->courant()) {
            renouv->ref_lue(patient_ref);
        }
    };
    services.ensure_server_discovered = [discovery](const core::Event& stop) {
        return discovery->ensure_server_discovered(&stop);
    };
    services.find_billing_window = [capture] { return capture->find_rarazuvuv_billing_window(); };
    services.ocr_patient_region = [capture](platform::WindowHandle hwnd) { return capture->ocr_patient_region(hwnd); };
    // The diagnostic watcher belongs to the monitor's thread alone.
    const auto watcher = std::make_shared<counter::FacturationWatcher>(
        counter::FacturationWatcherOptions{.clock = objects.clock});
    counter::VisitMarks* const marks = objects.visit_marks.get();
    const counter::FactWatchFacilities watch_facilities{
        .windows = inputs.windows,
        .passage_key = [marks](const std::string& nom, const std::string& prenom) {
            return marks->passage_key(nom, prenom);
        },
    };
    services.fact_watch = [watcher, watch_facilities](std::optional<platform::WindowHandle> hwnd,
                                                      const std::optional<std::string>& nom,
                                                      const std::optional<std::string>& prenom) {
        counter::fact_watch(*watcher, watch_facilities, hwnd, nom, prenom);
    };
    // This hook also holds the program's objects, which every hook and the model reach: a step let go past the
    // monitor's join bound at the quit still finds them until it ends.
    services.call_eligibilities_by_name = [client, program = objects.shared_from_this()](
                                              const counter::MonitorIdentity& identity, const core::Event& stop) {
        return client->call_eligibilities_by_name(counter::patient_query_of(identity),
                                                  [&stop] { return stop.is_set(); });
    };
    services.suivi_confirmer = [suivi] { return suivi->confirmer(); };
    services.suivi_patient_lu = [suivi](const std::string& nom, const std::string& prenom) {
        return suivi->patient_lu(QString::fromStdString(nom), QString::fromStdString(prenom));
    };
    services.suivi_patient_illisible = [suivi] { return suivi->patient_illisible(); };
    services.suivi_encart_vide = [suivi] { return suivi->encart_vide(); };
    services.suivi_encart_inconnu = [suivi] { suivi->encart_inconnu(); };
    if (session) {
        services.session_force_send = [session](const std::string& reason) { return session->force_send(reason); };
    }
    services.mesure = [telemetry](const std::string& nom) { telemetry->mesure(nom); };
    services.increment_stat = [stats](const counter::Items& items, const std::string& print_state) {
        stats->increment_stat(nlohmann::json(items), print_state);
    };
    services.module_poste = [state](const std::string& module) { return state->switches().module_poste(module); };
    services.bilan_prevention_url = [checkup_qr] { return checkup_qr->bilan_prevention_url(); };
    bind_identity_hooks(services, objects);
    bind_reply_hooks(services, objects);

    services.hub = inputs.hub;
    const auto hub = inputs.hub;
    if (hub) {
        services.show_bilan_followup = [hub](const std::string& last_billed, const std::string& patient_ref) {
            hub->show_bilan_followup(last_billed, patient_ref);
        };
    }
    return services;
}

} // namespace velmora::app

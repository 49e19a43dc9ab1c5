// The eligibility server's answer to the patient query, read by the monitor's step as the program wires it (the
// MoovCare split and cards, the health-data fingerprints and refusals, the test-strip ceiling, the canonical
// identity), then the counter ticket printed from what the step stored. Properties:
// - reading an answer never throws;
// - "ambiguous" and "not_found" store an empty "idle" state for the identity read; any other status than "ok"
//   stores nothing; neither shows a bubble;
// - with "ok", every stored item is one of the answer's eligibilities unchanged or a card made here, no stored
//   item carries a refusal key the health-data service blocked, the state is "found" exactly when an item is
//   stored, the recall holds the stored items, and a bubble shows stored items only, after the follow-up
//   question when both come;
// - the telemetry counts only its four fixed names;
// - the ticket of the stored items prints: its stream, read as the printer reads it, holds only the ticket's
//   commands and printable text.
// The first byte chooses the switches (MoovCare on, refusals, the age read, the eligibility module); the rest is
// the answer's body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "core/clock.h"
#include "core/json_read.h"
#include "core/threads.h"
#include "core/values.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/hds/hds_refusals.h"
#include "counter/model/test_strips.h"
#include "counter/monitor/monitor_query.h"
#include "counter/process/app_log.h"
#include "counter/ticket/counter_ticket.h"
#include "escpos_reading.h"
#include "fuzz_support.h"
#include "rarazuvuv/moovcare_qr.h"
#include "ticket_printer/escpos.h"

namespace {

namespace counter = velmora::counter;
namespace rarazuvuv = velmora::rarazuvuv;
namespace tp = velmora::ticket_printer;
using velmora::fuzz::check;

constexpr std::string_view NUM_PHARMA = "750012345";

class RecordingHub final : public counter::HubSignals {
public:
    void show_flow(const nlohmann::ordered_json&) override { }
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override { }
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json&) override
    {
        bubbles.push_back(items);
        events.emplace_back("bubble");
    }
    void show_substitution_notif(const nlohmann::json&) override { }
    void apply_font_scale(double) override { }

    std::vector<nlohmann::json> bubbles;
    std::vector<std::string> events;
};

bool contains_item(const counter::Items& items, const nlohmann::json& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

bool made_here(const nlohmann::json& item)
{
    static const nlohmann::json basket_card_category = rarazuvuv::carte_scan().at("category");
    return rarazuvuv::est_qr_seul(item)
        || (item.is_object() && item.contains("category") && item.at("category") == basket_card_category);
}

bool is_counted_name(const std::string& name)
{
    return name == "dossier_trouve" || name == "dossier_introuvable" || name == "dossier_ambigu"
        || name == "dossier_sans_reponse";
}

void silence_the_log()
{
    static const bool silenced = [] {
        counter::app_log()->set_level(spdlog::level::off);
        return true;
    }();
    (void)silenced;
}

// The ticket of the stored items, read back as the printer reads it.
void check_ticket(const counter::Items& stored)
{
    const counter::CounterTicket counter_ticket(counter::CounterTicketSources {}, nullptr);
    const tp::Ticket ticket = counter_ticket.build_ticket({.eligibilities = stored});
    std::string stream;
    try {
        stream = tp::escpos::render(ticket, tp::escpos::DEFAULT_COLS, QDateTime(QDate(2026, 3, 2), QTime(9, 30)));
    } catch (const tp::escpos::RenderError&) {
        velmora::fuzz::property_broken("the ticket of an eligibility answer prints");
    }
    const velmora::fuzz::PrinterReading reading = velmora::fuzz::read_as_printer(stream);
    check(reading.fault.empty(), reading.fault);
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    silence_the_log();
    const velmora::fuzz::TextInput text_input(given, given_size);
    velmora::fuzz::FuzzInput input(text_input.data(), text_input.size());
    const std::uint8_t switches = input.byte();
    const bool moovcare_on = (switches & 1U) != 0;
    const bool refusals_on = (switches & 2U) != 0;
    const bool age_read = (switches & 4U) != 0;
    const bool module_on = (switches & 8U) == 0;
    const std::string_view body = input.rest();
    const nlohmann::json parsed = velmora::core::parse_json(body);
    // The client gives the monitor an object, or nothing.
    const std::optional<nlohmann::json> answer
        = parsed.is_object() ? std::optional<nlohmann::json>(parsed) : std::nullopt;

    const auto clock = std::make_shared<velmora::core::ManualClock>();
    velmora::core::Event stop;
    counter::PatientStateHolder state;
    counter::LastEligibilities recall {*clock};
    counter::VisitMarks visits {*clock};
    const counter::CheckupSettings checkup_settings;
    counter::CheckupGate checkup {*clock, checkup_settings};
    counter::TestStrips strips {*clock};
    counter::MonitorMemory memory;
    const auto hub = std::make_shared<RecordingHub>();
    const rarazuvuv::MoovCareSettings moovcare = moovcare_on
        ? rarazuvuv::reglages({{"url", "https://moovcare.example/qr"}, {"entretien", false}})
        : rarazuvuv::MoovCareSettings {};

    std::vector<std::string> counted;
    std::set<std::string> blocked;
    counter::MonitorServices services;
    services.call_eligibilities_by_name
        = [&](const counter::MonitorIdentity&, const velmora::core::Event&) { return answer; };
    services.mesure = [&](const std::string& name) { counted.push_back(name); };
    services.increment_stat = [](const counter::Items&, const std::string&) {};
    services.module_poste = [&](const std::string&) { return module_on; };
    services.separer_qr_seul = [&](const counter::Items& items, bool elig_poste) {
        rarazuvuv::SplitLines split = rarazuvuv::separer_qr_seul(moovcare, items, elig_poste);
        return std::make_pair(std::move(split.kept), std::move(split.qr_only));
    };
    services.historique_anticancer
        = [](const counter::Items& items) { return rarazuvuv::historique_anticancer(items); };
    services.moovcare_active = [&] { return !moovcare.empty(); };
    services.moovcare_carte_scan = [](const std::optional<std::string>& member_id) {
        return rarazuvuv::carte_scan({{"member_id", member_id ? nlohmann::json(*member_id) : nlohmann::json()}});
    };
    services.cartes_qr_seul = [](const counter::Items& items) { return rarazuvuv::cartes_qr_seul(items); };
    services.note_pending_strips
        = [&](const std::string& nom, const std::string& prenom, const counter::Items& pending) {
              strips.note_pending_strips(nom, prenom, pending);
          };
    services.filtrer_constat_bandelettes
        = [&](const counter::Items& items, const std::string& nom, const std::string& prenom) {
              return strips.filtrer_constat_bandelettes(items, nom, prenom);
          };
    services.hds_patient_ref = [](const nlohmann::json& ti) { return counter::hds_patient_ref(NUM_PHARMA, ti); };
    // The service blocks every other key it is asked about.
    services.hds_check_refusals = [&](const std::string&, const std::vector<std::string>& keys) {
        std::set<std::string> answered;
        for (std::size_t i = 0; refusals_on && i < keys.size(); i += 2) {
            answered.insert(keys[i]);
        }
        blocked.insert(answered.begin(), answered.end());
        return answered;
    };
    services.identite_canonique
        = [](const std::optional<std::string>& label, const std::string& nom, const std::string& prenom) {
              const counter::CanonicalIdentity canonical = counter::identite_canonique(
                  counter::PatientNames {.label = label.value_or(std::string()), .nom = nom, .prenom = prenom});
              return std::make_pair(canonical.nom, canonical.prenom);
          };
    services.hds_accomp_patient_ref
        = [](const std::string& nom, const std::string& prenom, const std::optional<std::string>& naissance) {
              return counter::hds_accomp_patient_ref(NUM_PHARMA, nom, prenom, naissance.value_or(std::string()));
          };
    services.hds_accomp_aliases
        = [](const std::string& nom, const std::string& prenom, const std::optional<std::string>& naissance) {
              return counter::hds_accomp_aliases(NUM_PHARMA, nom, prenom, naissance.value_or(std::string()));
          };
    services.hub = hub;
    services.show_bilan_followup
        = [&](const std::string&, const std::string&) { hub->events.emplace_back("followup"); };

    const counter::MonitorIdentity identity {
        .nom = "DURAND",
        .prenom = "CLAIRE",
        .age = age_read ? std::optional<long long>(45) : std::nullopt,
        .dob = std::chrono::year_month_day(std::chrono::year(1981), std::chrono::month(5), std::chrono::day(17)),
    };
    const counter::PatientState before = state.get_patient_state();
    counter::MonitorModel model {state, recall, visits, checkup};
    try {
        counter::query_and_show(services, model, memory, identity, clock->wall(), stop);
    } catch (...) {
        velmora::fuzz::property_broken("reading an eligibility answer never throws");
    }

    for (const std::string& name : counted) {
        check(is_counted_name(name), "the telemetry counts only its fixed names");
    }
    const counter::PatientState after = state.get_patient_state();
    const nlohmann::json& status = answer ? velmora::core::member_or_null(*answer, "status") : nlohmann::json();
    if (status != "ok") {
        check(hub->bubbles.empty(), "only an \"ok\" answer shows a bubble");
        if (status == "ambiguous" || status == "not_found") {
            check(after.status == counter::PATIENT_STATUS_IDLE && after.eligibilities.empty()
                      && after.nom == identity.nom && after.prenom == identity.prenom,
                  "an ambiguous or unknown patient stores an empty idle state");
        } else {
            check(after.status == before.status && after.eligibilities == before.eligibilities
                      && after.nom == before.nom,
                  "an answer that is not \"ok\" stores nothing");
        }
        return 0;
    }

    const counter::Items served = [&] {
        const nlohmann::json& list = velmora::core::member_or_null(*answer, "eligibilities");
        return list.is_array() ? counter::Items(list.begin(), list.end()) : counter::Items {};
    }();
    for (const nlohmann::json& item : after.eligibilities) {
        check(contains_item(served, item) || made_here(item),
              "a stored item is a served eligibility unchanged or a card made here");
        check(!blocked.contains(counter::refusal_key(item)), "no stored item is one the patient refused");
    }
    for (const nlohmann::json& item : after.pending_opioid) {
        check(!blocked.contains(counter::refusal_key(item)), "no pending item is one the patient refused");
    }
    check((after.status == counter::PATIENT_STATUS_FOUND) == !after.eligibilities.empty(),
          "the state is \"found\" exactly when an item is stored");
    check(recall.recall_eligibilities() == after.eligibilities, "the recall holds the stored items");
    check(hub->bubbles.size() <= 1, "one answer shows one bubble at most");
    for (const nlohmann::json& bubble : hub->bubbles) {
        check(bubble.is_array() && !bubble.empty(), "a bubble shows items");
        for (const nlohmann::json& item : bubble) {
            check(contains_item(after.eligibilities, item), "a bubble shows stored items only");
        }
    }
    if (hub->events.size() == 2) {
        check(hub->events.front() == "followup", "the follow-up question comes before the bubble");
    }
    check_ticket(after.eligibilities);
    return 0;
}

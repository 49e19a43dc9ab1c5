#pragma once

// What the GUI hub's corner cards ask of the rest of the counter program: the visit marks, the direct ticket
// print, the usage statistics, the patient refusals on the health-data service, the renewal bag card, the
// substitution rules store and journal, the clipboard, and the thread starter. The program wires each one to
// its real object; tests hand in recording stand-ins. Every callable is optional: a missing one reads as the
// neutral answer written beside it, so a station without a component keeps its counter running.
//
// The callables are called on the GUI thread, except the print, which runs on the thread that `run_detached`
// starts for it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QRect>
#include <QString>

#include <nlohmann/json.hpp>

#include "counter/ticket/counter_ticket.h"
#include "ui/cards/generic_cascade.h"
#include "ui/cards/generic_makers.h"

class QWidget;

namespace velmora::counter {
class VisitMarks;
}

namespace velmora::platform {
class UrlOpener;
}

namespace velmora::ui {

// The substitution notice's display time when the rules store is not attached (its own default, 15 s).
inline constexpr int SUBSTITUTION_DISPLAY_MS_DEFAULT = 15000;

// Starts short one-off work on a named background thread and returns at once.
using DetachedStarter = std::function<void(std::string name, std::function<void()> body)>;

// Builds the renewal bag card for (patient reference, card content `{titre, texte, bouton}`), shows it at the
// top right (`montrer`) and answers the window, which closes itself after its own display time and deletes
// itself once closed. Null answer: no card was made.
using BagCardFactory = std::function<QWidget*(const QString& patient_ref, const nlohmann::json& contenu)>;

struct HubServices {
    // ---- eligibility bubble and check-up question (bottom right) ----

    // The visit marks of the run (bubble queue, "proposed" marks); null: no visit key, nothing marked.
    counter::VisitMarks* visit_marks = nullptr;
    // HAS_WIN32UI: the station can print tickets at all (fixed at start).
    bool has_win32ui = false;
    // TICKET_PRINTING_ENABLED, read at each use; missing: counter::TICKET_PRINTING_ENABLED_DEFAULT. The hub also
    // hands it to the ticket window it builds when the window was given no printer values of its own.
    std::function<bool()> ticket_printing_enabled{};
    // `_print_ticket_safe`: builds and prints the counter ticket, counting the eligibilities under the print
    // state only when the job is confirmed; never throws. Runs on a background thread. Missing: nothing printed.
    std::function<bool(const counter::CounterTicketContent& content, const std::optional<std::string>& print_state)>
        print_ticket_safe{};
    // Adds 1 to the run counter `tickets_printed`.
    std::function<void()> count_ticket_printed{};
    // `_increment_stat`: counts every item of the list under the print state in the usage statistics.
    std::function<void(const nlohmann::json& items, std::string_view print_state)> increment_stat{};
    // `_hds_record_refusal_async`: records (or cancels) one refusal on the health-data service in the
    // background; does nothing without an API key, a patient reference or a key.
    std::function<void(const std::optional<std::string>& patient_ref, const std::string& key,
                       const nlohmann::json& block_days, bool refused, const std::string& source)>
        record_refusal{};
    // `_bilan_followup_block_days`: days a "yes" to the check-up question is kept (180 when missing).
    std::function<long long()> bilan_followup_block_days{};
    // The renewal bag card; missing when the renewal component or its client is not there.
    BagCardFactory bag_card{};

    // ---- substitution notices (top right, amber at the bottom right) ----

    // `SubstitutionRulesStore.display_ms`: display time of a trigger, in milliseconds.
    std::function<int(const nlohmann::json& trigger)> substitution_display_ms{};
    // `SubstitutionRulesStore.clipboard_enabled`: whether a trigger's barcode goes to the clipboard (false).
    std::function<bool(const nlohmann::json& trigger)> substitution_clipboard_enabled{};
    // `_substitution_copy_target`: the candidate whose code goes to the clipboard, or an empty map.
    std::function<nlohmann::json(const nlohmann::json& trigger)> substitution_copy_target{};
    // `_copy_barcode_to_clipboard`: the 13-digit code really copied, or the empty text.
    std::function<std::string(const nlohmann::json& code)> copy_barcode_to_clipboard{};
    // `SubstitutionEventJournal.record`: journals one shown notice ("amber", "violet" or "cascade"); ignores an
    // event id it already holds; never throws.
    std::function<void(const nlohmann::json& trigger, std::string_view render)> journal_record{};
    // Opens the violet card's link in the browser; null: the card only logs that it cannot open it.
    std::shared_ptr<platform::UrlOpener> url_opener{};
    // Where the generic makers' logos are read from (the hub owns the one logo cache).
    GeneriqueurLogoOptions logos{};
    // Screen geometry and delayed appearance of the cascade popups; the primary screen and a QTimer by default.
    std::function<QRect()> cascade_geometry{};
    CascadeScheduler cascade_schedule{};

    // ---- threads ----

    // The daemon-thread starter of the direct print; core::run_detached when missing.
    DetachedStarter run_detached{};
};

} // namespace velmora::ui

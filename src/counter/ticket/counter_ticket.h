#pragma once

// The counter ticket: what the counter decided to hand to the patient (free advice, paid-product
// recommendations, eligibilities, the prevention check-up QR, the MoovCare QR) turned into one ticket of the
// printing library and printed without ever letting a printing problem reach the sale; the check-up QR ticket
// the pharmacist forces from the assistant panel; the set-up dialogs' test ticket; and the print service's
// configuration reader and failure-diagnostic sender.
//
// The counter memories this reads (check-up links, eligibility recall, visit marks, age gate, statistics, run
// counters, printer values and branding) come in as callables, so the decisions are tested on their own and the
// program wires the real memories. The print functions block on the spooler for about a second: callers run
// them on a short-lived thread of their own, never on the GUI thread. Nothing here keeps state between calls.
// Log lines go to the application log.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "counter/ticket/printing_default.h"
#include "core/http.h"
#include "counter/model/checkup_gate.h"
#include "counter/model/checkup_qr.h"
#include "counter/model/patient_state.h"
#include "ticket_printer/model.h"
#include "ticket_printer/policy.h"
#include "ticket_printer/service.h"

namespace velmora::counter {

// BILAN_PREVENTION_STAT_CATEGORY and BILAN_PREVENTION_STAT_LABEL (checkup_gate.h) count the check-up QR;
// QR_BILAN_MSG_INDISPONIBLE (checkup_qr.h) is printed in place of a QR by a station never synchronised.
inline constexpr std::string_view QR_BILAN_TITLE = "MON BILAN PREVENTION";
inline constexpr std::string_view QR_BILAN_SUBTITLE = "Vous etes eligible - scannez ce QR code :";
inline constexpr std::string_view QR_BILAN_FORCED_SUBTITLE
    = "Vous etes eligible a un bilan de prevention pris en charge - scannez ce QR code :";
// Appended to the main server's base URL.
inline constexpr std::string_view PRINT_ERROR_REPORT_PATH = "/chat/api/print-error-report/";
inline constexpr core::HttpTimeouts PRINT_ERROR_REPORT_TIMEOUTS{10.0, 10.0};
// `app` of the print service's diagnostics.
inline constexpr std::string_view PRINT_SERVICE_APP = "wp_ocr";

// The station's printing values as the printer dialogs last set them.
struct PrinterValues {
    // PRINTER_NAME
    std::string printer_name{};
    // PRINT_BACKEND: "escpos", "gdi" or "escpos_legacy"
    std::string print_backend = std::string(ticket_printer::BACKEND_ESCPOS);
    // TICKET_PRINTER_SCALE
    double ticket_printer_scale = 1.0;
    // TICKET_LEFT_OFFSET_MM
    double ticket_left_offset_mm = 0.0;
    // TICKET_PRINTING_ENABLED
    bool ticket_printing_enabled = TICKET_PRINTING_ENABLED_DEFAULT;
    // HAS_WIN32UI: the station has the printer device-context facility at all.
    bool can_print = true;
};

// What the ticket reads of the rest of the counter. Every source is called on the printing thread and must be
// thread-safe and must not throw. A source left unset reads as nothing: no check-up link (state "ok"), no held
// line, no age, no MoovCare block, the station's default printer values, and nothing counted or marked.
struct CounterTicketSources {
    // Today's check-up link, "" when none is valid today.
    std::function<std::string()> url_qr_du_jour{};
    // Synchronisation state of the check-up settings.
    std::function<QrBilanState()> etat_qr_bilan{};
    // Days since the last stored settings answer; nothing when never.
    std::function<std::optional<double>()> age_dernier_poll_jours{};
    // The link to print now: the given link personalised with a fresh token, the operator and the counter.
    std::function<std::string(const std::string& url)> url_qr_ticket{};
    // The eligibilities the counter holds for the patient (recall of the last answer).
    std::function<EligibilityItems()> eligibilities_for_basket{};
    // The check-up is already marked "proposed" in the current visit.
    std::function<bool()> bilan_qr_deja_propose{};
    // The patient's age when it falls in a check-up range, else nothing.
    std::function<std::optional<long long>()> bilan_prevention_eligible_age{};
    // Marks bilan_passage_item() (visit_marks.h) "proposed" under the current visit.
    std::function<void()> mark_bilan_proposed{};
    // Counts every item of the list under the print state in the usage statistics.
    std::function<void(const nlohmann::json& items, std::string_view print_state)> increment_stat{};
    // The MoovCare QR block of these lines, or nothing (MoovCareGlue::qr_moovcare).
    std::function<std::optional<ticket_printer::QrBlock>(const std::vector<nlohmann::json>& eligibilities)>
        qr_moovcare{};
    std::function<PrinterValues()> printer_values{};
    // The ticket branding map, copied at each call.
    std::function<nlohmann::json()> ticket_branding{};
    // Adds 1 to the run counter `tickets_printed` (atomically).
    std::function<void()> count_ticket_printed{};
};

// What to put on a counter ticket.
struct CounterTicketContent {
    std::vector<nlohmann::json> conseils_gratuit{};
    std::vector<nlohmann::json> conseils_payant{};
    // Nothing reads as no eligibility.
    std::optional<std::vector<nlohmann::json>> eligibilities{};
    // The pharmacist cleared the check-up line in the end-of-sale window: no check-up QR.
    bool suppress_bilan_qr = false;
};

class CounterTicket {
public:
    // The service is shared with every print in flight.
    CounterTicket(CounterTicketSources sources, std::shared_ptr<ticket_printer::PrintService> print_service);

    // The ticket of `content`: branding copied, each advice list cut to its first three, the eligibilities
    // without the "QR MoovCare" cards, the check-up QR block when due, the MoovCare block in `qr_extra`.
    ticket_printer::Ticket build_ticket(const CounterTicketContent& content) const;

    // Builds and prints the ticket. True when the spooler accepted the job. Only then, and only with a print
    // state, are the eligibilities counted, a check-up QR that came from the age fallback counted and marked
    // "proposed" for the visit, and the MoovCare QR counted unless a "QR MoovCare" card was counted already.
    bool print_ticket_safe(const CounterTicketContent& content, const std::optional<std::string>& print_state = {});

    // The ticket holding the check-up QR alone, on the pharmacist's request: no age gate, no eligibility. False
    // without printing when the QR switch is off, no link is valid today, the station cannot print or printing
    // is off. A confirmed print counts the ticket and the check-up under "printed_qr_forced".
    bool print_bilan_qr_ticket();

    // The test print of test_print_request with the station's current values and branding: (sent, error text).
    std::pair<bool, std::optional<std::string>> print_test_ticket(const std::optional<std::string>& printer_name = {},
        const std::optional<std::string>& backend = {}, const std::optional<double>& scale = {});

private:
    std::optional<ticket_printer::QrBlock> bilan_block(const std::vector<nlohmann::json>& eligibilities,
        bool suppress, const nlohmann::json& branding) const;

    const CounterTicketSources sources_;
    const std::shared_ptr<ticket_printer::PrintService> print_service_;
};

// The test print's printer and options: the given printer, back-end and scale, the station's own for an empty
// or missing one (an explicit scale of 0 stays 0), with the station's offset and the branding.
struct TestPrintRequest {
    std::string printer_name{};
    ticket_printer::TestPrintOptions options{};
};
TestPrintRequest test_print_request(const PrinterValues& values, const nlohmann::json& branding,
    const std::optional<std::string>& printer_name, const std::optional<std::string>& backend,
    const std::optional<double>& scale);

// ---- the print service's callbacks ------------------------------------------------------------------------

// The printer configuration of the station's current values (read anew at every print).
ticket_printer::PrinterConfig printer_config(const PrinterValues& values);

// {num_pharma, pharmacy_id, app: "wp_ocr"}, carried by every print diagnostic.
nlohmann::ordered_json print_service_app_info(const nlohmann::json& num_pharma, const nlohmann::json& pharmacy_id);

// Sends one print diagnostic as it is: POST to base_url + PRINT_ERROR_REPORT_PATH, 10 s to connect and to read,
// no retry, the answer not read. The client's hooks add the workstation token. Throws std::runtime_error when
// no answer came (the print service catches and logs it).
void report_print_error(const core::HttpClient& http, const std::string& base_url,
                        const nlohmann::ordered_json& payload);

// report_print_error bound to the client, which the print threads share, and the base URL.
ticket_printer::policy::Reporter print_error_reporter(std::shared_ptr<const core::HttpClient> http,
                                                      std::string base_url);

} // namespace velmora::counter

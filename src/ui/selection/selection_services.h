#pragma once

// Everything the end-of-sale ticket window calls on the rest of the counter program, handed in by its creator
// (the GUI hub) so that the window's decisions can be watched in tests. Every member may be left empty: the
// window then does without it (nothing printed, nothing reported, nothing counted, nothing remembered).

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "counter/ticket/counter_ticket.h"
#include "counter/basket/main_server_reports.h"
#include "counter/model/visit_marks.h"
#include "ui/selection/selection_cards.h"
#include "ui/selection/selection_placement.h"

class QWidget;

namespace velmora::ui {

class SelectionDialog;

// The run counters after an increment.
struct TicketRunCounts {
    long long printed = 0;
    long long ignored = 0;
};

// Starts one short-lived daemon thread running `body`; the body owns copies of all it touches.
using DaemonStarter = std::function<void(std::string name, std::function<void()> body)>;

struct SelectionServices {
    // The station's printing values read at the moment of use: `ticket_printing_enabled` labels the print
    // button and, with `can_print`, decides whether a ticket is printed. Empty: PrinterValues{} (printing on,
    // counter::TICKET_PRINTING_ENABLED_DEFAULT, and possible).
    std::function<counter::PrinterValues()> printer_values{};
    // Prints the counter ticket with a print state (CounterTicket::print_ticket_safe). Runs on a daemon thread;
    // must be thread-safe and never throw.
    std::function<void(const counter::CounterTicketContent& content, const std::string& print_state)> print_ticket{};
    // The advice feedback report (MainServerReports::feedback). Runs on a daemon thread.
    std::function<void(const counter::TicketFeedback& feedback)> send_feedback{};
    // The advice comments report (MainServerReports::conseil_comments). Runs on a daemon thread.
    std::function<void(const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments,
                       bool printed)>
        send_comments{};
    // Add 1 to the run counter `tickets_printed` / `tickets_ignored` (atomically) and answer both counters.
    std::function<TicketRunCounts()> count_ticket_printed{};
    std::function<TicketRunCounts()> count_ticket_ignored{};
    // The visit marks; null marks nothing. Must outlive the window.
    counter::VisitMarks* visit_marks = nullptr;
    // The line carries the MoovCare QR for the person at the counter (MoovCareGlue::est_moovcare).
    std::function<bool(const nlohmann::json& eligibility)> est_moovcare{};
    // Runs the printer settings dialog modally over `parent`, with the station's printer name and ticket scale.
    std::function<void(QWidget* parent)> open_printer_settings{};
    // Attaches the 1-to-5 rating rows to the advice and recommendation cards while the window is built.
    std::function<void(SelectionDialog& dialog)> install_rating_rows{};
    // The remembered window position.
    PositionMemory position{};
    // The screens to place the window on; empty: the application's screens.
    std::function<ScreenAreas()> screens{};
    // Empty: core::run_detached.
    DaemonStarter start_daemon{};
    // The initial ticks the server serves now (`_selection_defaults`, changed by its settings block while the
    // program runs), read as each window is built. Empty: the window's own `selection_defaults` option.
    std::function<SelectionDefaults()> selection_defaults{};
};

} // namespace velmora::ui

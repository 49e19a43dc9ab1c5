// How the ticket window ends: printing (on the button or when the forced countdown runs out), ignoring (the
// "✕" pill or the 90-second auto-close), and the printer gear that opens the printer settings without ending.
// Each ending marks the shown eligibilities as decided for the visit, counts the ticket, starts the reports on
// daemon threads, closes the window, and only then starts the print.

#include <QPointer>

#include "core/text_cap.h"
#include "core/threads.h"
#include "counter/stats/usage_stats.h"
#include "ui/selection/selection_dialog.h"
#include "ui/selection/selection_window_log.h"

namespace velmora::ui {

namespace {

TicketRunCounts counted(const std::function<TicketRunCounts()>& counter)
{
    return counter ? counter() : TicketRunCounts{};
}

} // namespace

void SelectionDialog::_start_daemon(std::string name, std::function<void()> body) const
{
    if (services_.start_daemon) {
        services_.start_daemon(std::move(name), std::move(body));
    } else {
        core::run_detached(std::move(name), std::move(body));
    }
}

void SelectionDialog::_marquer_passage()
{
    try {
        if (services_.visit_marks != nullptr) {
            const std::optional<counter::VisitKey> key = services_.visit_marks->window_passage_key(_ordonnance_id);
            services_.visit_marks->passage_mark(key, _eligibilities, counter::PASSAGE_KIND_PROPOSED);
        }
    } catch (const std::exception& error) {
        selection_log()->debug("[PASSAGE] marque fen\u00eatre impossible : {}", core::capped_for_log(error.what()));
    }
}

void SelectionDialog::_start_reports(const counter::TicketFeedback& feedback,
                                     const std::vector<nlohmann::ordered_json>& comments, bool printed) const
{
    if (services_.send_feedback) {
        _start_daemon("selection-feedback", [send = services_.send_feedback, feedback] { send(feedback); });
    }
    if (!comments.empty() && services_.send_comments) {
        // The reports take plain JSON values: each comment is copied as it is.
        std::vector<nlohmann::json> plain(comments.begin(), comments.end());
        _start_daemon("selection-comments",
                      [send = services_.send_comments, id = _ordonnance_id, plain = std::move(plain), printed] {
                          send(id, plain, printed);
                      });
    }
}

void SelectionDialog::_on_print(bool automatic)
{
    _stop_force_print_timers();
    _marquer_passage();
    const SelectionSnapshot choices = snapshot();
    const std::vector<nlohmann::ordered_json> comments = collect_comments(choices);

    if (nothing_chosen(choices)) {
        selection_log()->info(
            "[UI] Impression annul\u00e9e \u2014 aucun \u00e9l\u00e9ment s\u00e9lectionn\u00e9 (ticket vide \u00e9vit\u00e9)");
        counted(services_.count_ticket_ignored);
        _start_reports(unprinted_feedback(_ordonnance_id, choices), comments, false);
        accept();
        return;
    }

    const TicketRunCounts counts = counted(services_.count_ticket_printed);
    selection_log()->info("[STATS] Ticket PRINTED{} (printed={} ignored={})", automatic ? " (auto)" : "",
                          counts.printed, counts.ignored);
    _start_reports(printed_feedback(_ordonnance_id, choices), comments, true);

    // What the print needs is copied before the window closes.
    const counter::CounterTicketContent content = ticket_content(choices);
    const auto print = services_.print_ticket;
    const auto printer_values = services_.printer_values;
    const std::string state = automatic ? counter::STAT_STATE_PRINTED_AUTO : counter::STAT_STATE_PRINTED;
    const DaemonStarter starter = services_.start_daemon;
    accept();

    const counter::PrinterValues values = printer_values ? printer_values() : counter::PrinterValues{};
    if (print && values.can_print && values.ticket_printing_enabled) {
        auto body = [print, content, state] { print(content, state); };
        if (starter) {
            starter("selection-print", std::move(body));
        } else {
            core::run_detached("selection-print", std::move(body));
        }
    }
}

void SelectionDialog::_on_ignore()
{
    _marquer_passage();
    const TicketRunCounts counts = counted(services_.count_ticket_ignored);
    selection_log()->info("[STATS] Ticket IGNORED (printed={} ignored={})", counts.printed, counts.ignored);
    const SelectionSnapshot choices = snapshot();
    _start_reports(unprinted_feedback(_ordonnance_id, choices), collect_comments(choices), false);
    reject();
}

void SelectionDialog::_on_change_printer()
{
    _stop_auto_close_timer();
    if (services_.open_printer_settings) {
        const QPointer<SelectionDialog> alive(this);
        services_.open_printer_settings(this);
        if (!alive) {
            return;
        }
    }
    if (!_force_print) {
        _start_auto_close_timer();
    }
}

} // namespace velmora::ui

#include "counter/substitution/substitution_events_loop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

void check_substitution_events(SubstitutionEventJournal& journal, std::stop_token stop)
{
    const std::optional<std::string> failure = core::failure_text_of([&journal, &stop] {
        if (journal.is_due()) {
            journal.flush(FLUSH_REASON_SCHEDULED, FlushBudget{.stop = stop});
        }
    });
    if (failure) {
        app_log()->debug("[SUBSTAT] Boucle d'envoi : {}", core::capped_for_log(*failure));
    }
}

std::jthread start_substitution_events_loop(std::shared_ptr<SubstitutionEventJournal> journal, double interval_seconds)
{
    const auto pause = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(interval_seconds));
    return core::start_thread(
        SUBSTITUTION_EVENTS_THREAD_NAME,
        [journal = std::move(journal), pause](std::stop_token stop) {
            std::mutex pause_mutex;
            std::condition_variable_any pause_cut;
            while (!stop.stop_requested()) {
                if (journal) {
                    check_substitution_events(*journal, stop);
                }
                std::unique_lock lock(pause_mutex);
                pause_cut.wait_for(lock, stop, pause, [] { return false; });
            }
        },
        core::ThreadOptions{app_log(), {}});
}

void flush_substitution_events_on_quit(SubstitutionEventJournal& journal, double budget_seconds)
{
    const std::optional<std::string> failure = core::failure_text_of([&journal, budget_seconds] {
        if (journal.pending_count() > 0) {
            journal.flush(FLUSH_REASON_SHUTDOWN, FlushBudget {.max_seconds = budget_seconds});
        }
    });
    if (failure) {
        app_log()->debug("[SUBSTAT] Flush à l'arrêt : {}", core::capped_for_log(*failure));
    }
}

} // namespace velmora::counter

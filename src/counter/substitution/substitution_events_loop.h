#pragma once

// The two moments the journal of substitution notices is uploaded outside the notices themselves: the check
// thread, which every 60 s flushes the journal when it is due (the first check as soon as it starts, so events
// left by the previous run go out right after start-up), and the flush at quit, which sends whatever waits,
// due or not, and starts no new batch once its budget (QUIT_FLUSH_BUDGET_S, less at a session's end) has passed
// so the quit never hangs on a slow server. What is not sent stays in the file for the next start.

#include <memory>
#include <stop_token>
#include <thread>

#include "counter/substitution/substitution_journal.h"

namespace velmora::counter {

inline constexpr const char* SUBSTITUTION_EVENTS_THREAD_NAME = "substitution-events";
inline constexpr double QUIT_FLUSH_BUDGET_S = 30.0;

// One check of the loop: flushes with the reason "scheduled" when the journal is due; a stop asked during the
// flush starts no further batch and cuts short the one in flight. Never throws: an error is one debug line.
void check_substitution_events(SubstitutionEventJournal& journal, std::stop_token stop = {});

// The check thread: check_substitution_events at once, then again CHECK_INTERVAL_S seconds after the end of
// each check, until the thread is asked to stop (destroying it does: the pause is cut short and the thread
// joined; an upload in progress is cut short, its events kept). The thread shares the journal; the clock and
// the HTTP client the journal was given must outlive the thread, so the program joins it before they go.
[[nodiscard]] std::jthread start_substitution_events_loop(std::shared_ptr<SubstitutionEventJournal> journal,
                                                          double interval_seconds
                                                          = SubstitutionEventJournal::CHECK_INTERVAL_S);

// The quit flush, for the application's aboutToQuit: sends the waiting events with the reason "shutdown"
// within `budget_seconds` on the journal's monotonic clock, the batch in flight then cut short; nothing waiting
// sends nothing. Never throws: an error is one debug line.
void flush_substitution_events_on_quit(SubstitutionEventJournal& journal, double budget_seconds = QUIT_FLUSH_BUDGET_S);

} // namespace velmora::counter

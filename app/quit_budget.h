#pragma once
// What the program's quit may take, by the kind of the quit. An ordinary quit (the menu, Ctrl-C, a close request,
// a service stop) sends the statistics within their 4 s and the substitution events within their 30 s, the whole
// quit ending within 40 s. At a session's end Windows grants 5 s in all, and Qt runs the quit-time sends inside
// its own windows' WM_ENDSESSION, on the GUI thread: they get a share small enough that Qt's windows answer in
// time and the shutdown steps still fit before the session window answers (platform::SESSION_END_BOUND), after
// which the system may end the process at any moment. Nothing is lost by a send cut short: the journal keeps its
// events on disk for the next start, and the statistics keep their counts as any failed send does.
#include <chrono>

#include "counter/stats/usage_stats.h"
#include "counter/substitution/substitution_events_loop.h"
#include "platform/quit_kind.h"

namespace velmora::app {

struct QuitBudget {
    // The two statistics sends together (StatsFlushTimer::flush_at_quit).
    double statistics_seconds = 0.0;
    // The substitution events' flush (counter::flush_substitution_events_on_quit).
    double substitution_events_seconds = 0.0;
    // The whole quit, sends and shutdown steps: what holds a request the system ends the process after waits
    // at most this for the shutdown.
    std::chrono::milliseconds overall {};
};

inline constexpr QuitBudget SESSION_END_QUIT_BUDGET {
    .statistics_seconds = 0.75,
    .substitution_events_seconds = 1.5,
    .overall = platform::SESSION_END_BOUND,
};

constexpr QuitBudget quit_budget(platform::QuitKind kind)
{
    if (kind == platform::QuitKind::session_end) {
        return SESSION_END_QUIT_BUDGET;
    }
    return QuitBudget {
        .statistics_seconds = counter::STATS_QUIT_BUDGET_SECONDS,
        .substitution_events_seconds = counter::QUIT_FLUSH_BUDGET_S,
        .overall = platform::QUIT_BOUND,
    };
}

} // namespace velmora::app

/*
 * Counts SIGINT and SIGTERM in an atomic instead of letting them end the process: the constructor
 * installs one handler for both, the static readers give the count to whoever polls, and the
 * destructor puts the saved handlers back.
 */
#include "sim/interrupt.h"

#include <array>
#include <atomic>
#include <csignal>

namespace velmora::sim {

namespace {

constexpr std::array<int, 2> WATCHED{SIGINT, SIGTERM};

std::atomic<std::size_t> interrupts_counted {0};
static_assert(std::atomic<std::size_t>::is_always_lock_free, "the count is kept inside a signal handler");

std::array<struct sigaction, WATCHED.size()> previous{};

extern "C" void on_interrupt(int)
{
    // From the second request on, both signals fall back to their default: the next one ends the simulation.
    if (interrupts_counted.fetch_add(1) + 1 >= 2) {
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (const int watched : WATCHED) {
            ::sigaction(watched, &fallback, nullptr);
        }
    }
}

} // namespace

InterruptWatch::InterruptWatch()
{
    // Reset before the handlers go in, or a signal arriving in between would be wiped from the
    // count.
    interrupts_counted.store(0);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int watched : WATCHED) {
        // Each signal is held back while the handler runs for the other.
        sigaddset(&action.sa_mask, watched);
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        ::sigaction(WATCHED[i], &action, &previous[i]);
    }
}

InterruptWatch::~InterruptWatch()
{
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        ::sigaction(WATCHED[i], &previous[i], nullptr);
    }
}

bool InterruptWatch::requested()
{
    return interrupts_counted.load() > 0;
}

std::size_t InterruptWatch::requests()
{
    return interrupts_counted.load();
}

} // namespace velmora::sim

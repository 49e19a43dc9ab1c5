#include "sim/interrupt.h"

#include <array>
#include <atomic>
#include <csignal>

namespace velmora::sim {

namespace {

constexpr std::array<int, 2> WATCHED{SIGINT, SIGTERM};

std::atomic<bool> flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set inside a signal handler");

std::array<struct sigaction, WATCHED.size()> previous{};

extern "C" void on_interrupt(int)
{
    flag.store(true);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    flag.store(false);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The first request is remembered; the handler then falls back to the default, so a second one ends the run.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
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
    return flag.load();
}

} // namespace velmora::sim

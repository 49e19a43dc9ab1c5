// Ctrl-C during a run is remembered for the run to end in order, and counted: a later one ends the identity check
// where it is; once two have come, a third is left to end the program.
#include <csignal>

#include <gtest/gtest.h>

#include "sim/interrupt.h"

namespace interrupt_test {

using velmora::sim::InterruptWatch;

void (*handler_of(int signal_number))(int)
{
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
}

TEST(InterruptWatch, CountsTheInterruptsOfEitherSignalAndPutsTheFormerHandlersBack)
{
    const auto before_int = handler_of(SIGINT);
    const auto before_term = handler_of(SIGTERM);
    {
        const InterruptWatch watch;
        EXPECT_FALSE(InterruptWatch::requested());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_TRUE(InterruptWatch::requested());
        EXPECT_EQ(InterruptWatch::requests(), 1U);
        // The first leaves both watched: a termination request then Ctrl-C are both counted.
        EXPECT_NE(handler_of(SIGINT), SIG_DFL);
        EXPECT_NE(handler_of(SIGTERM), SIG_DFL);
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_EQ(InterruptWatch::requests(), 2U);
        EXPECT_EQ(handler_of(SIGINT), SIG_DFL);
        EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(handler_of(SIGINT), before_int);
    EXPECT_EQ(handler_of(SIGTERM), before_term);

    const InterruptWatch next;
    EXPECT_EQ(InterruptWatch::requests(), 0U);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(InterruptWatch::requested());
}

} // namespace interrupt_test

#include "core/gui_handoff.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace velmora::core {
namespace gui_handoff_test {

// Bound for something that should happen at once; only reached when the code under test is broken.
constexpr int PROMPT_MS = 5000;

// The call is handed over: a named call, or a const one, would leave a copy on the posting thread.
template <class Call>
concept Postable = requires(QObject* context, Call&& call)
{
    post_to_gui(context, std::forward<Call>(call));
};
using HeldCall = decltype([text = std::string("fini")] { return text.size(); });
static_assert(Postable<HeldCall>);
static_assert(!Postable<HeldCall&>);
static_assert(!Postable<const HeldCall&>);
static_assert(!Postable<const HeldCall>);

// What a worker fills without a lock before it hands the result over; the GUI thread then reads it. Under the
// thread sanitizer any read not ordered after those writes is a report, which fails the test executable.
struct Outcome {
    std::vector<int> values;
    std::string text;
};

TEST(GuiHandoff, CallsRunOnTheContextThreadInOrderWithWhatTheWorkerWrote)
{
    QObject context;
    Outcome outcome;
    std::vector<std::string> received;
    std::vector<bool> on_context_thread;

    std::thread worker([&outcome, &received, &on_context_thread, target = &context] {
        for (int i = 0; i < 3; ++i) {
            outcome.values.push_back(i * 10);
            post_to_gui(target, [&received, &on_context_thread, target, label = "lot " + std::to_string(i)] {
                on_context_thread.push_back(QThread::currentThread() == target->thread());
                received.push_back(label);
            });
        }
        outcome.text = "fini";
        // The worker is done with `outcome`: the GUI thread may read it now.
        post_to_gui(target, [&outcome, &received] {
            received.push_back(outcome.text + " " + std::to_string(outcome.values.back()));
        });
    });
    const bool all_ran = QTest::qWaitFor([&received] { return received.size() == 4; }, PROMPT_MS);
    worker.join();

    ASSERT_TRUE(all_ran);
    EXPECT_EQ(received, (std::vector<std::string>{"lot 0", "lot 1", "lot 2", "fini 20"}));
    EXPECT_EQ(on_context_thread, (std::vector<bool>{true, true, true}));
}

TEST(GuiHandoff, ACallToADestroyedContextIsDroppedAndItsCapturesFreed)
{
    auto context = std::make_unique<QObject>();
    auto payload = std::make_shared<Outcome>();
    bool ran = false;

    std::thread worker([&ran, target = context.get(), payload]() mutable {
        payload->text = "écrit par le worker";
        post_to_gui(target, [&ran, payload = std::move(payload)] { ran = !payload->text.empty(); });
    });
    worker.join();
    context.reset();
    QCoreApplication::processEvents();

    EXPECT_FALSE(ran);
    EXPECT_EQ(payload.use_count(), 1);
    EXPECT_FALSE(post_to_gui(nullptr, [&ran] { ran = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace gui_handoff_test
} // namespace velmora::core

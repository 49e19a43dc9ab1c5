#include "counter/ticket/printer_reconfig_bridge.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace velmora::counter {
namespace printer_reconfig_bridge_test {

// A worker thread's request, answered while the GUI thread runs its event loop.
bool request_from_worker(PrinterReconfigBridge& bridge)
{
    std::atomic<bool> done{false};
    bool answer = false;
    std::thread worker([&] {
        answer = bridge.request();
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
    worker.join();
    EXPECT_TRUE(finished);
    return answer;
}

TEST(PrinterReconfigBridgeTest, NoBridgeYetAnswersFalse)
{
    const ReconfigBridgeSlot slot;
    EXPECT_FALSE(request_printer_reconfiguration(slot));
}

TEST(PrinterReconfigBridgeTest, GuiThreadRunsTheDialogAtOnce)
{
    int dialogs = 0;
    bool accept = true;
    ReconfigBridgeSlot slot;
    // With the default wait of 180 s, a GUI thread waiting on itself would stall the test.
    slot.install(make_printer_reconfig_bridge([&] {
        ++dialogs;
        return accept;
    }));

    EXPECT_TRUE(request_printer_reconfiguration(slot));
    accept = false;
    EXPECT_FALSE(request_printer_reconfiguration(slot));
    EXPECT_EQ(dialogs, 2);
}

TEST(PrinterReconfigBridgeTest, WorkerThreadIsAnsweredThroughTheEventLoop)
{
    QThread* dialog_thread = nullptr;
    PrinterReconfigBridge bridge([&] {
        dialog_thread = QThread::currentThread();
        return true;
    });
    EXPECT_TRUE(request_from_worker(bridge));
    EXPECT_EQ(dialog_thread, qApp->thread());
}

TEST(PrinterReconfigBridgeTest, FailingDialogReleasesTheWaitWithFalse)
{
    PrinterReconfigBridge bridge([]() -> bool { throw std::runtime_error("dialog could not open"); });
    EXPECT_FALSE(request_from_worker(bridge));
    EXPECT_FALSE(bridge.request()) << "on the GUI thread too, without waiting";
}

TEST(PrinterReconfigBridgeTest, UnansweredRequestTimesOutAndALateAnswerIsNotUsed)
{
    int dialogs = 0;
    PrinterReconfigBridge bridge(
        [&] {
            ++dialogs;
            return true;
        },
        0.5);

    // The GUI thread is busy (it runs no event loop) while the worker waits.
    bool answer = true;
    std::thread worker([&] { answer = bridge.request(); });
    worker.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(dialogs, 0);

    // The dialog opens late: its answer belongs to no one. The next request waits for its own dialog instead of
    // taking the late answer.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(request_from_worker(bridge));
    EXPECT_EQ(dialogs, 2);
}

} // namespace
} // namespace velmora::counter

/*
 * Runs the program's shutdown with steps that only write their names into one shared list, then
 * compares that list with the expected order. Folder watchers write to the same list, so their
 * stops and joins are ordered against the other steps. One run has a watcher that fails and must
 * still reach the end; the other has an ordinary step that fails and must stop there, returning
 * its message and logging no final statistics.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/shutdown.h"
#include "core/log.h"
#include "support/log_capture.h"

namespace shutdown_test {

// A watcher that notes its stop and join, and can be told to throw from stop.
class RecordingWatcher final : public velmora::platform::FolderWatcher {
public:
    RecordingWatcher(std::vector<std::string>& record, std::string name, bool fail)
        : record_(record), name_(std::move(name)), fail_(fail)
    {
    }
    void schedule(std::shared_ptr<velmora::platform::FolderEventHandler>, const std::filesystem::path&) override {}
    void start() override {}
    void stop() override
    {
        // Noted before the throw, so a failing stop still shows in the record.
        record_.push_back(name_ + ".stop");
        if (fail_) {
            throw std::runtime_error("watcher gone");
        }
    }
    void join() override { record_.push_back(name_ + ".join"); }

private:
    // Refers to the Recorder's list, so the Recorder must be declared before the watcher and
    // outlive it.
    std::vector<std::string>& record_;
    std::string name_;
    bool fail_;
};

struct Recorder {
    std::vector<std::string> steps;
    std::function<void()> step(const std::string& name, bool fail = false)
    {
        // The step captures this, so the Recorder must stay in place until the shutdown has run.
        return [this, name, fail] {
            steps.push_back(name);
            if (fail) {
                throw std::runtime_error(name + " failed");
            }
        };
    }
};

TEST(Shutdown, StopsInOrderIgnoringOnlyTheFolderWatchersErrors)
{
    Recorder recorder;
    RecordingWatcher observer(recorder.steps, "observer", true);
    RecordingWatcher op_observer(recorder.steps, "op_observer", false);
    velmora::testing::LogCapture capture("shutdown_test");
    const auto error = velmora::app::run_shutdown(
        velmora::app::ShutdownSteps{
            .vitale = recorder.step("vitale"),
            .patient_monitor = recorder.step("monitor"),
            .f7_monitor = recorder.step("f7"),
            .trevalix = {},
            .ovela = recorder.step("ovela"),
            .le_thread = recorder.step("le_thread"),
            .observer = &observer,
            .op_watcher = recorder.step("op_watcher"),
            .op_observer = &op_observer,
            .final_stats = [] { return std::string("{'tickets_printed': 1}"); },
        },
        *velmora::core::logger("shutdown_test"));
    EXPECT_FALSE(error);
    // The observer's stop throws, so its join is missing, yet op_watcher and the second observer
    // still run. The empty trevalix step is passed over without a trace.
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"vitale", "monitor", "f7", "ovela", "le_thread",
                                                        "observer.stop", "op_watcher", "op_observer.stop",
                                                        "op_observer.join"}));
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"[STATS] Final: {'tickets_printed': 1}"});
}

TEST(Shutdown, AFailingStopEndsTheShutdownWithoutTheFinalLine)
{
    Recorder recorder;
    velmora::testing::LogCapture capture("shutdown_test");
    const auto error = velmora::app::run_shutdown(
        velmora::app::ShutdownSteps{
            .vitale = recorder.step("vitale"),
            .patient_monitor = recorder.step("monitor", true),
            .f7_monitor = recorder.step("f7"),
            .final_stats = [] { return std::string("{}"); },
        },
        *velmora::core::logger("shutdown_test"));
    // The returned error is the exception's own text: the step name "monitor" followed by "
    // failed".
    EXPECT_EQ(error, "monitor failed");
    // The failing step is recorded because it notes its name before throwing; f7 comes after it
    // and is never reached.
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"vitale", "monitor"}));
    EXPECT_TRUE(capture.messages(spdlog::level::info).empty());
}

} // namespace shutdown_test

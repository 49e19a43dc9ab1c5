// The operator log watcher: how each integration-log line changes the current operator and what it logs, which
// lines the folder callback and the watcher thread read, and the thread's pause and stop.

#include "counter/logwatch/integration_log_watcher.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/threads.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace integration_log_watcher_test {

using nlohmann::json;
using platform::FolderEvent;
using platform::FolderEventType;
using velmora::testing::LogCapture;

const std::string LOGIN_12 =
    R"(2025-02-14 09:00:00 {"request": {"command": "setOperator", "parameters": {"employee": {"code": 12, "wplUserID": 345}}}})";
const std::string LOGOUT = R"(2025-02-14 09:05:00 {"request": {"command": "setOperator", "parameters": null}})";
const std::string CHANGED_12 = "[OPERATOR] Changed: code=12 wpl=345";
const std::string DISCONNECTED = "[OPERATOR] Disconnected (setOperator null)";

const CurrentOperator OPERATOR_12{.code = json(12), .wpl_id = json(345)};
const CurrentOperator OPERATOR_99{.code = json("99"), .wpl_id = json(1)};

TEST(ProcessOperatorLine, AppliesLoginsAndLogoutsAndIgnoresEverythingElse)
{
    struct Case {
        const char* name;
        std::string line;
        CurrentOperator expected;
        std::vector<std::string> info;
    };
    const std::vector<Case> cases{
        {"wrapped login", LOGIN_12, OPERATOR_12, {CHANGED_12}},
        {"bare login", R"({"command": "setOperator", "parameters": {"employee": {"code": 12, "wplUserID": 345}}})",
         OPERATOR_12, {CHANGED_12}},
        {"login without user id", R"(x {"command": "setOperator", "parameters": {"employee": {"code": "A7"}}})",
         CurrentOperator{.code = json("A7")}, {"[OPERATOR] Changed: code=A7 wpl=None"}},
        {"same operator again still logs", R"({"command": "setOperator", "parameters": {"employee": {"code": "99", "wplUserID": 1}}})",
         OPERATOR_99, {"[OPERATOR] Changed: code=99 wpl=1"}},
        {"parameters null", LOGOUT, CurrentOperator{}, {DISCONNECTED}},
        {"parameters missing", R"({"command": "setOperator"})", CurrentOperator{}, {DISCONNECTED}},
        {"code __null__", R"({"command": "setOperator", "parameters": {"employee": {"code": "__null__", "wplUserID": 3}}})",
         CurrentOperator{}, {DISCONNECTED}},
        {"employee missing", R"({"command": "setOperator", "parameters": {}})", OPERATOR_99, {}},
        {"employee empty", R"({"command": "setOperator", "parameters": {"employee": {}}})", OPERATOR_99, {}},
        {"text after the JSON", LOGIN_12 + " trailing", OPERATOR_99, {}},
        {"another command", R"({"command": "printTicket", "note": "setOperator"})", OPERATOR_99, {}},
        {"command in lower case", R"({"command": "setoperator", "parameters": null})", OPERATOR_99, {}},
        {"no JSON", "setOperator called", OPERATOR_99, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(APP_LOGGER_NAME);
        CurrentOperatorHolder holder;
        holder.set_current_operator(OPERATOR_99.code, OPERATOR_99.wpl_id);

        process_operator_line(c.line, holder);

        EXPECT_EQ(holder.get_current_operator(), c.expected);
        EXPECT_EQ(log.messages(spdlog::level::info), c.info);
        EXPECT_EQ(log.lines().size(), c.info.size());
    }
}

class OperatorLogTest : public ::testing::Test {
protected:
    void append(const std::string& bytes) const { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

    FolderEvent event(FolderEventType type, const std::string& name = "integration.log") const
    {
        return {.type = type, .src_path = std::filesystem::path(dir_.path().toStdString()) / name};
    }

    QTemporaryDir dir_;
    const std::filesystem::path path_ = dir_.filePath("integration.log").toStdString();
    std::shared_ptr<CurrentOperatorHolder> holder_ = std::make_shared<CurrentOperatorHolder>();
    LogCapture log_{APP_LOGGER_NAME};
};

TEST_F(OperatorLogTest, CallbackReadsOnlyWhatIsWrittenAfterConstructionForTheLogItself)
{
    append(LOGIN_12 + "\n");
    IntegrationLogWatcher watcher(path_, holder_);
    IntegrationLogWatchdogHandler handler(watcher);
    handler.on_modified(event(FolderEventType::modified));
    EXPECT_EQ(holder_->get_current_operator(), CurrentOperator{});

    append(LOGIN_12 + "\r\n");
    handler.on_modified(event(FolderEventType::modified, "integration.log.1"));
    EXPECT_EQ(holder_->get_current_operator(), CurrentOperator{});

    handler.on_modified(event(FolderEventType::modified));
    EXPECT_EQ(holder_->get_current_operator(), OPERATOR_12);
    EXPECT_EQ(log_.messages(spdlog::level::info), std::vector<std::string>{CHANGED_12});
}

TEST_F(OperatorLogTest, RecreatedLogIsReadFromItsFirstLine)
{
    append(LOGIN_12 + "\n");
    IntegrationLogWatcher watcher(path_, holder_);
    IntegrationLogWatchdogHandler handler(watcher);

    std::filesystem::remove(path_);
    append(LOGIN_12 + "\n" + LOGOUT + "\n");
    handler.on_created(event(FolderEventType::created));

    EXPECT_EQ(holder_->get_current_operator(), CurrentOperator{});
    EXPECT_EQ(log_.messages(spdlog::level::info), (std::vector<std::string>{CHANGED_12, DISCONNECTED}));
}

TEST_F(OperatorLogTest, WatcherThreadAppliesNewLinesEveryPollAndStops)
{
    append("");
    struct Probe {
        std::mutex mutex;
        std::vector<double> pauses;
        core::Event reached;
        core::Event release;
    };
    auto probe = std::make_shared<Probe>();
    IntegrationLogWatcher watcher(path_, holder_, {.pause = [probe](double seconds) {
        {
            const std::lock_guard lock(probe->mutex);
            probe->pauses.push_back(seconds);
        }
        probe->reached.set();
        probe->release.wait(30.0);
    }});
    append(LOGIN_12 + "\n");

    watcher.start();
    ASSERT_TRUE(probe->reached.wait(30.0));
    watcher.stop();
    probe->release.set();
    ASSERT_TRUE(watcher.wait_stopped(30.0));

    EXPECT_EQ(probe->pauses, std::vector<double>{0.8});
    EXPECT_EQ(holder_->get_current_operator(), OPERATOR_12);
    EXPECT_EQ(log_.messages(spdlog::level::info),
              (std::vector<std::string>{"[OPERATOR] Watcher started: " + path_.string(), CHANGED_12}));
}

} // namespace
} // namespace velmora::counter

// RarAzuvuv's scan log: which lines are scans, what reaches the basket session through the folder callback and
// through the polling thread, unresolved codes, and the thread's pauses and stop.

#include "counter/logwatch/zevevidaz_thread.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/threads.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "support/release_witness.h"

namespace velmora::counter {
namespace zevevidaz_thread_test {

using platform::FolderEvent;
using platform::FolderEventType;
using velmora::testing::LogCapture;

constexpr const char* HEAD = "I 14/02/2025 09:41:07 ";

TEST(ExtractCip7FromLine, ReadsScanLinesAndRejectsEverythingElse)
{
    struct Case {
        const char* name;
        std::string line;
        std::optional<ScanLine> expected;
    };
    const std::vector<Case> cases{
        {"plain", "I 14/02/2025 09:41:07 LiveEdit: nom: EXEMPLE SIROP 150ML, CIP: 58213, qte: 2",
         ScanLine{"EXEMPLE SIROP 150ML", "58213", 2}},
        {"lower case, no blanks, commas in the label, leading zeros",
         "i 14/02/2025 09:41:07 liveedit:nom:EXEMPLE, A, B,cip:0042 , QTE:10", ScanLine{"EXEMPLE, A, B", "0042", 10}},
        {"label holding a code and a quantity", std::string(HEAD) + "LiveEdit: nom: A, CIP: 1, qte: 2, CIP: 3, qte: 4",
         ScanLine{"A, CIP: 1, qte: 2", "3", 4}},
        {"blanks around the line and the label", std::string("  \t") + HEAD + "LiveEdit: nom:   X  , CIP: 7, qte: 1 \r",
         ScanLine{"X", "7", 1}},
        {"quantity 0", std::string(HEAD) + "LiveEdit: nom: X, CIP: 1234567890, qte: 0", ScanLine{"X", "1234567890", 0}},
        {"empty label", std::string(HEAD) + "LiveEdit: nom: , CIP: 5, qte: 1", ScanLine{"", "5", 1}},
        {"11-digit code", std::string(HEAD) + "LiveEdit: nom: X, CIP: 12345678901, qte: 1", std::nullopt},
        {"no leading letter", "14/02/2025 09:41:07 LiveEdit: nom: X, CIP: 1, qte: 1", std::nullopt},
        {"two leading letters", "IN 14/02/2025 09:41:07 LiveEdit: nom: X, CIP: 1, qte: 1", std::nullopt},
        {"text after the quantity", std::string(HEAD) + "LiveEdit: nom: X, CIP: 1, qte: 1 boxes", std::nullopt},
        {"another tag", std::string(HEAD) + "Edit: nom: X, CIP: 1, qte: 1", std::nullopt},
        {"quantity beyond 64 bits", std::string(HEAD) + "LiveEdit: nom: X, CIP: 1, qte: 99999999999999999999",
         std::nullopt},
        {"empty line", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extract_cip7_from_line(c.line), c.expected);
    }
}

std::string scan(const std::string& label, const std::string& code, int qty)
{
    return std::string(HEAD) + "LiveEdit: nom: " + label + ", CIP: " + code + ", qte: " + std::to_string(qty) + "\r\n";
}

struct Added {
    std::string cip;
    std::string nom;
    long long qty;
    bool operator==(const Added&) const = default;
};

// What the basket session and the product resolver saw, shared with the thread under test.
struct Counter {
    std::mutex mutex;
    std::vector<Added> added;
    std::vector<std::string> resolved_asked;
};

class ScanLogTest : public ::testing::Test {
protected:
    void append(const std::string& bytes) const { std::ofstream(path_, std::ios::binary | std::ios::app) << bytes; }

    std::vector<Added> added() const
    {
        const std::lock_guard lock(counter_->mutex);
        return counter_->added;
    }

    AddProduct add_product() const
    {
        return [counter = counter_](const std::string& cip, const std::string& nom, long long qty) {
            if (nom == "SESSION FAILS") {
                throw std::runtime_error("session down");
            }
            const std::lock_guard lock(counter->mutex);
            counter->added.push_back({cip, nom, qty});
        };
    }

    ResolveProduct resolver() const
    {
        return [counter = counter_](const std::string& raw) -> std::optional<std::string> {
            {
                const std::lock_guard lock(counter->mutex);
                counter->resolved_asked.push_back(raw);
            }
            if (raw == "666") {
                throw std::runtime_error("resolver down");
            }
            if (raw == "404") {
                return std::nullopt;
            }
            if (raw == "0") {
                return std::string();
            }
            return "340093" + raw;
        };
    }

    FolderEvent event(FolderEventType type, const std::string& name = "zevevidaz.log") const
    {
        return {.type = type, .src_path = std::filesystem::path(dir_.path().toStdString()) / name};
    }

    QTemporaryDir dir_;
    const std::filesystem::path path_ = dir_.filePath("zevevidaz.log").toStdString();
    std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
    LogCapture log_{APP_LOGGER_NAME};
};

TEST_F(ScanLogTest, ModificationHandsOnlyLinesWrittenAfterConstructionToTheSessionOnce)
{
    append(scan("OLD", "1", 1));
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    ZevevIdazWatchdogHandler handler(thread);

    append(scan("EXEMPLE SIROP", "58213", 2) + "not a scan line\n\n" + scan("ZERO", "0042", 0));
    handler.on_modified(event(FolderEventType::modified));
    handler.on_modified(event(FolderEventType::modified));

    EXPECT_EQ(added(), (std::vector<Added>{{"34009358213", "EXEMPLE SIROP", 2}, {"3400930042", "ZERO", 0}}));
    EXPECT_EQ(counter_->resolved_asked, (std::vector<std::string>{"58213", "0042"}));
}

TEST_F(ScanLogTest, HandlerIgnoresOtherFilesButNotACaseVariantOfTheLog)
{
    append("");
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    ZevevIdazWatchdogHandler handler(thread);
    append(scan("A", "1", 1));

    handler.on_modified(event(FolderEventType::modified, "zevevidaz.log.txt"));
    handler.on_created(event(FolderEventType::created, "other.log"));
    EXPECT_TRUE(added().empty());

    handler.on_modified(event(FolderEventType::modified, "ZEVEVIDAZ.LOG"));
    EXPECT_EQ(added(), (std::vector<Added>{{"3400931", "A", 1}}));
}

TEST_F(ScanLogTest, LogCreatedAfterConstructionOrRecreatedIsReadFromItsFirstLine)
{
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    ZevevIdazWatchdogHandler handler(thread);

    append(scan("FIRST", "1", 1) + scan("SECOND", "2", 1));
    handler.on_created(event(FolderEventType::created));
    append("I 14/02/2025 09:41:07 LiveEdit: nom: HALF");

    std::filesystem::remove(path_);
    append(scan("NEW", "3", 5));
    handler.on_created(event(FolderEventType::created));

    EXPECT_EQ(added(), (std::vector<Added>{{"3400931", "FIRST", 1}, {"3400932", "SECOND", 1}, {"3400933", "NEW", 5}}));
}

TEST_F(ScanLogTest, UnresolvedCodesLogOnceAndSkipAndWithoutResolverEveryLineIsSkippedSilently)
{
    append("");
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    ZevevIdazThread without_resolver(path_, add_product());
    ZevevIdazWatchdogHandler handler(thread);
    ZevevIdazWatchdogHandler silent(without_resolver);

    append(scan("UNKNOWN", "404", 1) + scan("EMPTY", "0", 1));
    handler.on_modified(event(FolderEventType::modified));
    silent.on_modified(event(FolderEventType::modified));

    EXPECT_TRUE(added().empty());
    EXPECT_EQ(log_.messages(spdlog::level::debug),
              std::vector<std::string>{"[ZEVEVIDAZ] Unresolved product_id: 404"});
}

TEST_F(ScanLogTest, ErrorInsideTheCallbackEndsItsBatchAndReachesTheWatcher)
{
    append("");
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    ZevevIdazWatchdogHandler handler(thread);

    append(scan("SESSION FAILS", "1", 1) + scan("LOST", "2", 1));
    EXPECT_THROW(handler.on_modified(event(FolderEventType::modified)), std::runtime_error);
    append(scan("NEXT", "3", 1));
    handler.on_modified(event(FolderEventType::modified));

    EXPECT_EQ(added(), (std::vector<Added>{{"3400933", "NEXT", 1}}));
}

// Records the thread's pauses; from the `hold_from`-th pause on, holds the thread until released.
struct PauseProbe {
    std::mutex mutex;
    std::vector<double> pauses;
    std::size_t hold_from = 0;
    core::Event reached;
    core::Event release;

    PollPause pause(const std::shared_ptr<PauseProbe>& self)
    {
        return [self](double seconds) {
            {
                const std::lock_guard lock(self->mutex);
                self->pauses.push_back(seconds);
                if (self->pauses.size() < self->hold_from) {
                    return;
                }
            }
            self->reached.set();
            self->release.wait(30.0);
        };
    }
};

TEST_F(ScanLogTest, PollingThreadReadsNewLinesPausesLongerAfterAnErrorAndStops)
{
    append(scan("OLD", "1", 1));
    auto probe = std::make_shared<PauseProbe>();
    probe->hold_from = 2;
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver(), .pause = probe->pause(probe)});
    append(scan("A", "10", 1) + scan("BROKEN", "666", 1) + scan("LOST", "12", 1));

    thread.start();
    ASSERT_TRUE(probe->reached.wait(30.0));
    thread.stop();
    probe->release.set();
    ASSERT_TRUE(thread.wait_stopped(30.0));

    EXPECT_EQ(probe->pauses, (std::vector<double>{1.0, 0.4}));
    EXPECT_EQ(added(), (std::vector<Added>{{"34009310", "A", 1}}));
    EXPECT_EQ(log_.messages(spdlog::level::info),
              std::vector<std::string>{"[ZEVEVIDAZ] Tailing thread started: " + path_.string()});
    EXPECT_EQ(log_.messages(spdlog::level::debug), std::vector<std::string>{"[ZEVEVIDAZ] Error: resolver down"});
}

// The line handler is lent to the thread: the watcher's end takes it back, and the thread, held in its pause while
// the watcher ends and going on afterwards, releases nothing of it. The program's handler holds the basket session,
// whose last share would otherwise go on that thread, the program's objects with it, under the program's end.
TEST_F(ScanLogTest, TheLineHandlerIsReleasedByTheWatchersEndNotByItsThreadEndingAfterIt)
{
    const auto released = std::make_shared<velmora::testing::Released>();
    auto probe = std::make_shared<PauseProbe>();
    probe->hold_from = 1;
    auto thread = std::make_unique<ZevevIdazThread>(
        path_,
        [add = add_product(), witness = velmora::testing::ReleaseWitness::reporting_to(released)](
            const std::string& cip, const std::string& nom, long long qty) { add(cip, nom, qty); },
        ZevevIdazThreadOptions {.resolver = resolver(), .pause = probe->pause(probe)});
    thread->start();
    ASSERT_TRUE(probe->reached.wait(30.0));

    thread.reset();
    probe->release.set();

    ASSERT_TRUE(released->event.wait(30.0));
    EXPECT_EQ(released->on, std::this_thread::get_id()) << "released by the watcher's thread, after its end";
}

TEST_F(ScanLogTest, StartedThreadEndsAfterStopAndAnUnstartedOneCountsAsStopped)
{
    ZevevIdazThread thread(path_, add_product(), {.resolver = resolver()});
    EXPECT_TRUE(thread.wait_stopped(0.0));
    thread.start();
    thread.stop();
    EXPECT_TRUE(thread.wait_stopped(30.0));
}

} // namespace
} // namespace velmora::counter

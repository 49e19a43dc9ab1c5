// The folder watchers of this machine: which differences between two listings are creations or modifications,
// what a listing holds, scheduling errors, events delivered on the watcher's own thread, and a log re-created
// under its own name reported as created by the watcher the program gets.

#include "platform/folder_watcher.h"
#include "platform/notifying_folder_watcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

namespace velmora::platform {
namespace folder_watcher_test {

using namespace std::chrono_literals;

TEST(FolderChanges, TellsCreationsFromModificationsAndIgnoresDeletions)
{
    const std::filesystem::file_time_type t0{};
    const FileStamp base{.size = 10, .modified = t0, .device = 1, .inode = 100};
    const FolderSnapshot before{{"/f/same", base}, {"/f/grown", base}, {"/f/touched", base}, {"/f/replaced", base},
                                {"/f/gone", base}};
    FileStamp grown = base;
    grown.size = 20;
    FileStamp touched = base;
    touched.modified = t0 + 1ns;
    FileStamp replaced = base;
    replaced.inode = 101;
    const FolderSnapshot after{{"/f/same", base},         {"/f/grown", grown}, {"/f/touched", touched},
                               {"/f/replaced", replaced}, {"/f/new", base}};

    EXPECT_EQ(folder_changes(before, after), (std::vector<FolderEvent>{
                                                 {FolderEventType::modified, "/f/grown"},
                                                 {FolderEventType::created, "/f/new"},
                                                 {FolderEventType::created, "/f/replaced"},
                                                 {FolderEventType::modified, "/f/touched"},
                                             }));
    EXPECT_TRUE(folder_changes(after, after).empty());
}

TEST(SnapshotFolder, ListsTheRegularFilesDirectlyInTheFolder)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::ofstream(folder / "a.log") << "12345";
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "deep.log") << "x";

    const auto snapshot = snapshot_folder(folder);
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot.begin()->first, folder / "a.log");
    EXPECT_EQ(snapshot.begin()->second.size, 5u);
    EXPECT_TRUE(snapshot_folder(folder / "missing").empty());
}

TEST(PollingFolderWatcher, SchedulingRefusesAMissingFolderAndANullHandler)
{
    QTemporaryDir dir;
    PollingFolderWatcher watcher;
    EXPECT_THROW(watcher.schedule(std::make_shared<FolderEventHandler>(), dir.filePath("missing").toStdString()),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(watcher.schedule(nullptr, dir.path().toStdString()), std::invalid_argument);
}

// Records the events it receives and the thread they came on; throws on the first one, which the watcher must
// survive.
class RecordingHandler final : public FolderEventHandler {
public:
    void on_created(const FolderEvent& event) override { record(event); }
    void on_modified(const FolderEvent& event) override { record(event); }

    std::vector<FolderEvent> events() const
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

    std::thread::id thread() const
    {
        const std::lock_guard lock(mutex_);
        return thread_;
    }

    // Waits, at most `seconds`, until `count` events were received.
    bool received(std::size_t count, double seconds) const
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return events_.size() >= count; });
    }

    core::Event created;
    core::Event modified;

private:
    void record(const FolderEvent& event)
    {
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            first = events_.empty();
            events_.push_back(event);
            thread_ = std::this_thread::get_id();
        }
        arrived_.notify_all();
        (event.type == FolderEventType::created ? created : modified).set();
        if (first) {
            throw std::runtime_error("handler failure");
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<FolderEvent> events_;
    std::thread::id thread_;
};

TEST(PollingFolderWatcher, DeliversCreationThenModificationOnItsOwnThreadAndSurvivesAHandlerError)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::ofstream(folder / "before.log") << "already there";
    auto handler = std::make_shared<RecordingHandler>();
    PollingFolderWatcher watcher({.interval = 10ms});
    watcher.schedule(handler, folder);
    watcher.start();

    std::ofstream(folder / "scan.log") << "one\n";
    ASSERT_TRUE(handler->created.wait(30.0));
    std::ofstream(folder / "scan.log", std::ios::app) << "two, and longer\n";
    ASSERT_TRUE(handler->modified.wait(30.0));
    watcher.stop();
    watcher.join();

    const auto events = handler->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], (FolderEvent{FolderEventType::created, folder / "scan.log"}));
    EXPECT_EQ(events[1], (FolderEvent{FolderEventType::modified, folder / "scan.log"}));
    EXPECT_NE(handler->thread(), std::this_thread::get_id());
}

TEST(NotifyingFolderWatcher, SchedulingRefusesAMissingFolderAndANullHandler)
{
    QTemporaryDir dir;
    NotifyingFolderWatcher watcher;
    EXPECT_THROW(watcher.schedule(std::make_shared<FolderEventHandler>(), dir.filePath("missing").toStdString()),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(watcher.schedule(nullptr, dir.path().toStdString()), std::invalid_argument);
}

TEST(NotifyingFolderWatcher, DeliversCreationThenModificationOnItsOwnThreadAndSurvivesAHandlerError)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    auto handler = std::make_shared<RecordingHandler>();
    NotifyingFolderWatcher watcher;
    watcher.schedule(handler, folder);
    watcher.start();

    std::ofstream(folder / "scan.log") << "one\n";
    ASSERT_TRUE(handler->created.wait(30.0));
    std::ofstream(folder / "scan.log", std::ios::app) << "two\n";
    ASSERT_TRUE(handler->modified.wait(30.0));
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "deep.log") << "not watched\n";
    watcher.stop();
    watcher.join();

    const auto events = handler->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), (FolderEvent{FolderEventType::created, folder / "scan.log"}));
    for (const auto& event : events) {
        EXPECT_EQ(event.src_path, folder / "scan.log");
    }
    EXPECT_EQ(events.back().type, FolderEventType::modified);
    EXPECT_NE(handler->thread(), std::this_thread::get_id());
}

// RarAzuvuv's scan dialog writes its PDF and deletes it soon after: a file gone before the watcher examined it
// is still a creation, whether it was written in the folder or moved in; a change to a file gone is not.
TEST(NotifyingFolderWatcher, AFileGoneBeforeItIsExaminedIsStillReportedAsCreated)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const std::filesystem::path folder = dir.path().toStdString();
    std::ofstream(folder / "before.log") << "already here\n";
    auto handler = std::make_shared<RecordingHandler>();
    NotifyingFolderWatcher watcher;
    watcher.schedule(handler, folder);

    // The kernel queues the events while the watcher's thread has not started: each file is gone when it reads them.
    std::ofstream(folder / "wph0001.pdf") << "%PDF-1.4\n";
    std::filesystem::remove(folder / "wph0001.pdf");
    const std::filesystem::path outside = elsewhere.filePath("wph0002.pdf").toStdString();
    std::ofstream(outside) << "%PDF-1.4\n";
    std::filesystem::rename(outside, folder / "wph0002.pdf");
    std::filesystem::remove(folder / "wph0002.pdf");
    std::ofstream(folder / "before.log", std::ios::app) << "more\n";
    std::filesystem::remove(folder / "before.log");
    std::ofstream(folder / "last.txt") << "kept\n";
    watcher.start();
    EXPECT_TRUE(handler->received(3, 30.0));
    watcher.stop();
    watcher.join();

    // The last file, still there, may then be reported as written too.
    const auto events = handler->events();
    ASSERT_GE(events.size(), 3U);
    EXPECT_EQ(std::vector<FolderEvent>(events.begin(), events.begin() + 3),
              (std::vector<FolderEvent>{{FolderEventType::created, folder / "wph0001.pdf"},
                                                           {FolderEventType::created, folder / "wph0002.pdf"},
                                                           {FolderEventType::created, folder / "last.txt"}}));
}

// RarAzuvuv removes its scan log and writes a new one under the same name (the new file often gets the old
// inode number back): the watcher the program gets must call that a creation, so the reader starts from the
// new file's first line; a file moved in over the log is a creation too.
TEST(DefaultFolderWatcher, ReportsALogReCreatedOrReplacedUnderItsNameAsCreated)
{
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path log = folder / "zevevidaz.log";
    std::ofstream(log) << "I 14/02/2025 09:41:07 LiveEdit: nom: OLD, CIP: 1, qte: 1\n";
    auto handler = std::make_shared<RecordingHandler>();
    const auto watcher = make_folder_watcher();
    watcher->schedule(handler, folder);
    watcher->start();

    std::filesystem::remove(log);
    std::ofstream(log) << "new\n";
    ASSERT_TRUE(handler->created.wait(30.0));
    handler->created.clear();
    QTemporaryDir elsewhere;
    const std::filesystem::path replacement = elsewhere.filePath("zevevidaz.tmp").toStdString();
    std::ofstream(replacement) << "replacement\n";
    std::filesystem::rename(replacement, log);
    ASSERT_TRUE(handler->created.wait(30.0));
    watcher->stop();
    watcher->join();

    const auto events = handler->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), (FolderEvent{FolderEventType::created, log}));
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [&](const FolderEvent& event) {
                                return event.type == FolderEventType::created && event.src_path == log;
                            }),
              2);
}

} // namespace
} // namespace velmora::platform

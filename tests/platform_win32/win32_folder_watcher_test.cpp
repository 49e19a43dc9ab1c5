#include "platform/win32/win32_folder_watcher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "fixture_process.h"
#include "platform/win32/win32_thread_name.h"

namespace velmora::platform::win32 {
namespace win32_folder_watcher_test {

using namespace std::chrono_literals;

class Recorder final : public FolderEventHandler {
public:
    void on_created(const FolderEvent& event) override
    {
        record(event);
        const std::lock_guard lock(mutex_);
        thread_names_.push_back(this_thread_name());
    }
    void on_modified(const FolderEvent& event) override
    {
        record(event);
        if (event.src_path.filename() == L"boom.txt") {
            throw std::runtime_error("a failing reader");
        }
    }

    // Waits (bounded) until `wanted` was seen.
    bool saw(const FolderEvent& wanted)
    {
        std::unique_lock lock(mutex_);
        return seen_.wait_for(lock, 10s, [&] { return std::find(events_.begin(), events_.end(), wanted) != events_.end(); });
    }
    std::vector<FolderEvent> events()
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::wstring> thread_names()
    {
        const std::lock_guard lock(mutex_);
        return thread_names_;
    }

private:
    void record(const FolderEvent& event)
    {
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        seen_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable seen_;
    std::vector<FolderEvent> events_;
    std::vector<std::wstring> thread_names_;
};

std::filesystem::path fresh_folder(const wchar_t* name)
{
    const auto folder = win32_test::test_folder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / L"sub");
    return folder;
}

void append(const std::filesystem::path& file, const char* text)
{
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << text;
}

FolderEvent created(const std::filesystem::path& path)
{
    return {.type = FolderEventType::created, .src_path = path};
}

FolderEvent modified(const std::filesystem::path& path)
{
    return {.type = FolderEventType::modified, .src_path = path};
}

TEST(Win32FolderWatcher, SeesFilesCreatedChangedAndMovedInOnlyInTheWatchedFolderAndOutlivesAFailingHandler)
{
    for (const bool poll_only : {false, true}) {
        SCOPED_TRACE(poll_only ? "listed at an interval" : "notified by the system");
        const auto folder = fresh_folder(poll_only ? L"watched_polled" : L"watched_notified");
        const auto outside = fresh_folder(poll_only ? L"outside_polled" : L"outside_notified");
        append(folder / L"before.txt", "already here");
        append(outside / L"incoming.pdf", "%PDF");

        Win32FolderWatcher watcher({.poll_interval = 20ms, .poll_only = poll_only});
        const auto recorder = std::make_shared<Recorder>();
        watcher.schedule(recorder, folder);
        EXPECT_EQ(watcher.notified(folder), !poll_only);
        watcher.start();

        append(folder / L"boom.txt", "1");
        ASSERT_TRUE(recorder->saw(created(folder / L"boom.txt")));
        append(folder / L"boom.txt", "22");
        ASSERT_TRUE(recorder->saw(modified(folder / L"boom.txt")));

        append(folder / L"before.txt", " and more");
        EXPECT_TRUE(recorder->saw(modified(folder / L"before.txt")));
        ASSERT_TRUE(MoveFileExW((outside / L"incoming.pdf").c_str(), (folder / L"wph0001.pdf").c_str(), 0));
        EXPECT_TRUE(recorder->saw(created(folder / L"wph0001.pdf")));
        ASSERT_TRUE(MoveFileExW((folder / L"wph0001.pdf").c_str(), (folder / L"wph0002.pdf").c_str(), 0));
        EXPECT_TRUE(recorder->saw(created(folder / L"wph0002.pdf")));

        append(folder / L"sub" / L"deeper.txt", "not watched");
        append(folder / L"last.txt", "x");
        ASSERT_TRUE(recorder->saw(created(folder / L"last.txt")));
        watcher.stop();
        watcher.join();

        const auto events = recorder->events();
        for (const auto& event : events) {
            EXPECT_EQ(event.src_path.parent_path(), folder) << event.src_path;
            EXPECT_NE(event.src_path.filename(), L"sub");
        }
        EXPECT_EQ(std::count(events.begin(), events.end(), created(folder / L"wph0001.pdf")), 1)
            << "a name moved away is reported once, as it came";
        const auto names = recorder->thread_names();
        EXPECT_EQ(names, std::vector<std::wstring>(names.size(), L"folder_watcher")) << "named for the system";
    }
}

TEST(FolderSnapshot, AFileReplacedByAnotherOfTheSameSizeAndWriteTimeIsSeenAsCreatedByItsFileIndex)
{
    namespace fs = std::filesystem;
    const auto folder = fresh_folder(L"snapshot_identity");
    append(folder / L"scan.log", "AAAA");
    const auto stamp_time = fs::last_write_time(folder / L"scan.log");
    const FolderSnapshot before = snapshot_folder(folder);

    append(folder / L"next.tmp", "BBBB");
    fs::last_write_time(folder / L"next.tmp", stamp_time);
    ASSERT_TRUE(MoveFileExW((folder / L"next.tmp").c_str(), (folder / L"scan.log").c_str(), MOVEFILE_REPLACE_EXISTING));
    const FolderSnapshot after = snapshot_folder(folder);

    ASSERT_EQ(after.count(folder / L"scan.log"), 1U);
    const FileStamp& old_stamp = before.at(folder / L"scan.log");
    const FileStamp& new_stamp = after.at(folder / L"scan.log");
    EXPECT_EQ(new_stamp.size, old_stamp.size);
    EXPECT_EQ(new_stamp.modified, old_stamp.modified);
    EXPECT_NE(new_stamp.inode, 0U);
    EXPECT_NE(new_stamp.inode, old_stamp.inode);
    EXPECT_EQ(folder_changes(before, after), std::vector<FolderEvent> {created(folder / L"scan.log")});
}

TEST(Win32FolderWatcher, RefusesAMissingFolderAndANullHandlerAndStopsWithoutEverStarting)
{
    Win32FolderWatcher watcher;
    EXPECT_THROW(watcher.schedule(std::make_shared<Recorder>(), win32_test::test_folder() / L"no_such_folder"),
                 std::filesystem::filesystem_error);
    EXPECT_THROW(watcher.schedule(nullptr, win32_test::test_folder()), std::invalid_argument);
    watcher.stop();
    watcher.join();
}

} // namespace win32_folder_watcher_test
} // namespace velmora::platform::win32

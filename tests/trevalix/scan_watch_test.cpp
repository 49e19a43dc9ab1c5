#include "trevalix/win_scan_session.h"
#include "trevalix/wph_watcher.h"

#include <atomic>
#include <fstream>
#include <future>
#include <stop_token>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desk/desk_win_event_hooks.h"
#include "platform/notifying_folder_watcher.h"
#include "platform/desk/desk_windows.h"
#include "platform/desk/desk_processes.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix::scan_watch_test {

namespace fs = std::filesystem;
using velmora::testing::LogCapture;

TEST(ScanSession, OpensForLessThanItsTtlAndGivesOneCapturePerSighting)
{
    const auto clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    const auto tracker = ScanSessionTracker::create({.clock = clock});
    EXPECT_FALSE(tracker->session_active());
    tracker->note_scan_window(10.0);
    clock->set_monotonic(129.9);
    EXPECT_TRUE(tracker->session_active());
    clock->set_monotonic(130.0);
    EXPECT_FALSE(tracker->session_active());

    tracker->note_scan_window();
    EXPECT_TRUE(tracker->consume());
    EXPECT_FALSE(tracker->session_active());
    EXPECT_FALSE(tracker->consume());
    tracker->note_scan_window();  // the dialog brought back: a new session
    EXPECT_TRUE(tracker->session_active());
    EXPECT_TRUE(tracker->consume());
    tracker->stop();  // never started: nothing
}

class ScanDialogTest : public ::testing::Test {
protected:
    velmora::testing::SimDesk desk;
    std::shared_ptr<platform::DeskSource> source = std::make_shared<platform::DeskSource>();
    std::shared_ptr<platform::DeskWinEventHooks> hooks = std::make_shared<platform::DeskWinEventHooks>(source);
    std::shared_ptr<ScanSessionTracker> tracker =
        ScanSessionTracker::create({.hooks = hooks,
                                    .windows = std::make_shared<platform::DeskWindowSystem>(source),
                                    .processes = std::make_shared<platform::DeskProcessList>(source)});

    platform::WindowHandle window(const std::string& title, const std::string& class_name, platform::ProcessId pid)
    {
        const auto handle = desk.add_window({.title = title, .class_name = class_name, .pid = pid});
        desk.write();
        return handle;
    }
};

TEST_F(ScanDialogTest, OnlyRarAzuvuvsScanDialogOpensASession)
{
    desk.add_process(1200, "wpharma.exe", "C:\\RarAzuvuv\\wpharma.exe");
    desk.add_process(1300, "AUTRE.EXE", "C:\\AUTRE.EXE");
    struct Case {
        std::string title;
        std::string class_name;
        platform::ProcessId pid;
        bool matches;
    };
    const Case cases[] = {
        {"NUMÉRISATION de l'ordonnance", "#32770", 1200, true},
        {"Numerisation", "#32770", 1200, false},
        {"Numérisation", "Edit", 1200, false},
        {"Numérisation", "#32770", 1300, false},
        {"Numérisation", "#32770", 4242, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + " " + c.class_name + " " + std::to_string(c.pid));
        const auto handle = window(c.title, c.class_name, c.pid);
        EXPECT_EQ(tracker->window_matches(handle), c.matches);
        desk.remove(handle);
    }
    const auto any_class = ScanSessionTracker::create({.window_class = "",
                                                       .windows = std::make_shared<platform::DeskWindowSystem>(source),
                                                       .processes = std::make_shared<platform::DeskProcessList>(source)});
    EXPECT_TRUE(any_class->window_matches(window("Numérisation", "Edit", 1200)));
}

TEST_F(ScanDialogTest, HookSeesTheDialogShownAndIgnoresOtherObjects)
{
    desk.add_process(1200, "WPHARMA.EXE", "C:\\RarAzuvuv\\WPHARMA.EXE");
    const auto handle = window("Numérisation", "#32770", 1200);
    LogCapture log(TREVALIX_LOGGER);
    const auto waited = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the hook thread's progress, not a timer
        }
        return done();
    };
    tracker->start();
    ASSERT_TRUE(waited([&] { return !log.messages(spdlog::level::info).empty(); }));
    EXPECT_EQ(log.messages(spdlog::level::info)[0], "hook fenêtre « Numérisation » (WPHARMA.EXE) actif");
    hooks->fire(platform::WIN_EVENT_OBJECT_SHOW, handle, -8); // the caret of the window: ignored
    hooks->fire(platform::WIN_EVENT_SYSTEM_FOREGROUND, 0); // no window: ignored
    hooks->fire(platform::WIN_EVENT_SYSTEM_FOREGROUND, handle);
    EXPECT_TRUE(waited([&] { return tracker->session_active(); }));
    tracker->stop();
    tracker->stop();
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"hook fenêtre « Numérisation » (WPHARMA.EXE) actif",
                                        "fenêtre Numérisation RarAzuvuv détectée"}));
}

TEST_F(ScanDialogTest, NoHookMeansNoSessionAndAnError)
{
    hooks->refuse_hooks(true);
    LogCapture log(TREVALIX_LOGGER);
    tracker->start();
    for (int i = 0; i < 500 && log.messages(spdlog::level::err).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.messages(spdlog::level::err),
              std::vector<std::string>{"SetWinEventHook a échoué : corrélation fenêtre inactive"});
    EXPECT_FALSE(tracker->session_active());
}

TEST(WphMatching, NameMustBeginWithWphAndEndWithPdfInAnyCase)
{
    for (const char* name : {"WPH0042.PDF", "wph.pdf", "/tmp/x/wph7.pdf"}) {
        EXPECT_TRUE(matches_wph_pdf(name)) << name;
    }
    for (const char* name : {"wph0042.pdf.tmp", "scan_wph.pdf", "wpdf", "/tmp/wph1/x.pdf"}) {
        EXPECT_FALSE(matches_wph_pdf(name)) << name;
    }
}

TEST(WphRepeats, PathIsRememberedTwoSecondsFromItsAcceptanceIgnoringCase)
{
    const auto clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    RecentPaths recent(clock);
    std::vector<double> accepted;
    for (const double at : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
        clock->set_monotonic(at);
        if (recent.accept(at == 1.0 ? "/T/WPH1.PDF" : "/T/wph1.pdf")) {
            accepted.push_back(at);
        }
    }
    EXPECT_EQ(accepted, (std::vector<double>{0.0, 3.0}));
    EXPECT_TRUE(recent.accept("/T/wph2.pdf"));
}

TEST(WphWatcher, ReportsNewAndMovedInFilesOfTheFolderOnlyAndSurvivesAFailingCallback)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    fs::create_directory(folder / "sous");
    auto seen = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    auto second = std::make_shared<std::promise<void>>();
    WphPdfWatcher watcher(
        folder,
        [seen, mutex, second](const fs::path& path, const std::stop_token&) {
            const std::lock_guard lock(*mutex);
            seen->push_back(path.filename().string());
            if (seen->size() == 1) {
                throw std::runtime_error("boom");
            }
            if (seen->size() == 2) {
                second->set_value();
            }
        },
        std::make_unique<platform::NotifyingFolderWatcher>());
    LogCapture log(TREVALIX_LOGGER);
    watcher.start();
    watcher.start();
    fs::create_directory(folder / "wph1.pdf.d");
    std::ofstream(folder / "sous" / "wph9.pdf") << "x";
    std::ofstream(folder / "autre.pdf") << "x";
    std::ofstream(folder / "WPH0042.PDF") << "x";
    std::ofstream(folder / "x.tmp") << "x";
    fs::rename(folder / "x.tmp", folder / "wph7.pdf");
    ASSERT_EQ(second->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    watcher.stop();
    watcher.stop();
    EXPECT_EQ(*seen, (std::vector<std::string>{"WPH0042.PDF", "wph7.pdf"}));
    EXPECT_EQ(log.messages(spdlog::level::err), std::vector<std::string>{"callback capture en erreur : boom"});
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"watcher actif sur " + folder.string() + " (wph*.pdf)"});
}

// A callback held until the test lets it go, reporting when it starts and whether it saw the stop.
struct HeldCallback {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> saw_stop {false};
};

TEST(WphWatcher, StopEndsACallbackUnderWayThroughItsTokenOrLeavesItsThreadBehindAfterTheBound)
{
    for (const bool callback_heeds_stop : {true, false}) {
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        auto held = std::make_shared<HeldCallback>();
        auto watcher = std::make_unique<WphPdfWatcher>(
            folder,
            [held, callback_heeds_stop](const fs::path&, const std::stop_token& stop) {
                held->started.set_value();
                if (callback_heeds_stop) {
                    const std::stop_callback on_stop(stop, [held] { held->release.set_value(); });
                    held->released.wait();
                    held->saw_stop = stop.stop_requested();
                } else {
                    held->released.wait();
                }
            },
            std::make_unique<platform::NotifyingFolderWatcher>(), nullptr, callback_heeds_stop ? 600.0 : 0.0);
        watcher->start();
        std::ofstream(folder / "wph1.pdf") << "x";
        ASSERT_EQ(held->started.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        LogCapture log(TREVALIX_LOGGER);
        watcher->stop(); // with a callback that never ends by itself, only its token or the bound returns here
        if (callback_heeds_stop) {
            EXPECT_TRUE(held->saw_stop);
            EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
        } else {
            EXPECT_EQ(
                log.messages(spdlog::level::warn),
                std::vector<std::string> {"watcher : capture toujours en cours après 0.0 s — son fil finira seul"});
            watcher.reset();
            held->release.set_value(); // the thread left behind ends on its own
        }
    }
}

} // namespace velmora::trevalix::scan_watch_test

#include "rarazuvuv/rarazuvuv_f7.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/threads.h"
#include "platform/desk/desk_processes.h"
#include "platform/desk/desk_windows.h"
#include "platform/processes.h"
#include "platform/windows.h"
#include "support/log_capture.h"
#include "support/release_witness.h"
#include "support/sim_desk.h"

namespace velmora::rarazuvuv {
namespace rarazuvuv_f7_test {

using testing::ControlSpec;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using testing::WindowSpec;
using velmora::testing::LogCapture;
using velmora::testing::Released;
using velmora::testing::ReleaseWitness;
using velmora::testing::SimDesk;

const std::string DIALOG_TITLE = "Contrôle de délivrance";

// The delivery-control dialog as read from a RarAzuvuv running with the same rights as this program.
WindowSnapshot delivery_dialog(platform::WindowHandle hwnd = 0x1234)
{
    return {.hwnd = hwnd,
            .title = DIALOG_TITLE,
            .class_name = "#32770",
            .process_name = "WPHARMA.EXE",
            .children = {{"Produits hors stupéfiants : 3", "Static", true},
                         {"Nombre de boîtes délivrées au client : 4", "Static", true},
                         {"Total ordonnance : 25,40 €", "Static", true},
                         {"&Confirmer", "Button", true},
                         {"&Annuler", "Button", true}}};
}

// ---------------------------------------------------------------------------------------------------------
// Folding

TEST(NormalizeUiTextTest, FoldsAccentsMisdecodedLettersCaseAmpersandsAndBlanks)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"Contrôle de délivrance", "controle de delivrance"},
        {"CONTRÔLE DE DÉLIVRANCE", "controle de delivrance"},
        {"Contrôle de &délivrance", "controle de delivrance"},
        {"Contr\xC3\x83\xC2\xB4le de d\xC3\x83\xC2\xA9livrance", "controle de delivrance"}, // Ã´ and Ã©
        {"\xC3\x83\xC2\xA8re \xC3\x83\xC2\xAAtre \xC3\x83\xC2\xAEle", "ere etre ile"},          // Ã¨ Ãª Ã®
        {"\xC3\x83\xC2\xA0 \xC3\x83\xC2\xA7" "a o\xC3\x83\xC2\xB9", "a ca ou"},                    // Ã+NBSP Ã§ Ã¹
        {"&Confirmer", "confirmer"},
        {"Con&firmer", "con firmer"},
        {"  Total\t\tordonnance \n", "total ordonnance"},
        {"\xEF\xAC\x81" "chier", "fichier"}, // compatibility ligature
        {"Nombre de boîtes délivrées", "nombre de boites delivrees"},
        {"", ""},
        {" \t ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_ui_text(c.text), c.expected) << c.text;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Decision

TEST(DeliveryControlDecisionTest, JudgesOwnerClassTitleControlsAndButtons)
{
    struct Case {
        const char* name;
        std::function<void(WindowSnapshot&)> change;
        bool expected;
    };
    const Case cases[] = {
        {"the dialog as read", [](WindowSnapshot&) {}, true},
        {"no readable control (elevated)", [](WindowSnapshot& s) { s.children.clear(); }, true},
        {"owner not found", [](WindowSnapshot& s) { s.process_name.clear(); }, true},
        {"owner in lower case", [](WindowSnapshot& s) { s.process_name = "wpharma.exe"; }, true},
        {"owner known by its path only",
         [](WindowSnapshot& s) {
             s.process_name.clear();
             s.process_path = "C:\\WPHARMA\\WPHARMA.EXE";
         },
         true},
        {"another executable", [](WindowSnapshot& s) { s.process_name = "notepad.exe"; }, false},
        {"another executable, known by its path",
         [](WindowSnapshot& s) {
             s.process_name.clear();
             s.process_path = "C:\\Windows\\notepad.exe";
         },
         false},
        {"class with a trailing blank", [](WindowSnapshot& s) { s.class_name = "#32770 "; }, false},
        {"another class", [](WindowSnapshot& s) { s.class_name = "TFormDelivrance"; }, false},
        {"title without the dialog's name", [](WindowSnapshot& s) { s.title = "Délivrance"; }, false},
        {"title in capitals with a shortcut", [](WindowSnapshot& s) { s.title = "CONTRÔLE DE &DÉLIVRANCE"; }, true},
        {"title mis-decoded",
         [](WindowSnapshot& s) { s.title = "Contr\xC3\x83\xC2\xB4le de d\xC3\x83\xC2\xA9livrance"; }, true},
        {"controls listed with empty texts",
         [](WindowSnapshot& s) {
             for (auto& child : s.children) {
                 child.title.clear();
             }
         },
         false},
        {"a phrase missing", [](WindowSnapshot& s) { s.children.erase(s.children.begin() + 2); }, false},
        {"a phrase split across two controls",
         [](WindowSnapshot& s) {
             s.children[2] = {"Total", "Static", true};
             s.children.insert(s.children.begin() + 3, ChildSnapshot{"ordonnance : 25,40 €", "Static", true});
         },
         false},
        {"no cancel button", [](WindowSnapshot& s) { s.children.pop_back(); }, false},
        {"cancel button hidden", [](WindowSnapshot& s) { s.children.back().visible = false; }, false},
        {"cancel text on a label, not a button", [](WindowSnapshot& s) { s.children.back().class_name = "Static"; },
         false},
        {"confirm button hidden", [](WindowSnapshot& s) { s.children[3].visible = false; }, false},
        {"one button holding both words",
         [](WindowSnapshot& s) {
             s.children.pop_back();
             s.children.back().title = "Confirmer ou annuler";
         },
         true},
    };
    for (const auto& c : cases) {
        auto snap = delivery_dialog();
        c.change(snap);
        EXPECT_EQ(is_rarazuvuv_f7_delivery_control(snap), c.expected) << c.name;
    }
}

TEST(DeliveryControlDecisionTest, RequiringControlsRejectsTheTopLevelSignatureAlone)
{
    auto elevated = delivery_dialog();
    elevated.children.clear();
    EXPECT_FALSE(is_rarazuvuv_f7_delivery_control(elevated, true));
    EXPECT_TRUE(is_rarazuvuv_f7_delivery_control(delivery_dialog(), true));
    EXPECT_FALSE(is_rarazuvuv_f7_delivery_control(WindowSnapshot{}));
}

TEST(ComputeNewTriggersTest, KeepsOnlyHandlesNotSeenBefore)
{
    EXPECT_EQ(compute_new_triggers({1, 2, 3}, {2, 9}), (std::set<platform::WindowHandle>{1, 3}));
    EXPECT_TRUE(compute_new_triggers({2}, {2}).empty());
    EXPECT_EQ(compute_new_triggers({5}, {}), (std::set<platform::WindowHandle>{5}));
}

// ---------------------------------------------------------------------------------------------------------
// Window search on the simulated desk

constexpr platform::ProcessId WPHARMA_PID = 1200;
constexpr platform::ProcessId HIDDEN_OWNER_PID = 1300; // runs, but its image path cannot be read
constexpr platform::ProcessId NOTEPAD_PID = 1400;

class DeskSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.add_process(WPHARMA_PID, "WPHARMA.EXE", "C:\\WPHARMA\\WPHARMA.EXE");
        sim.add_process(HIDDEN_OWNER_PID, "WPHARMA.EXE", std::nullopt);
        sim.add_process(NOTEPAD_PID, "notepad.exe", "C:\\Windows\\notepad.exe");
        ASSERT_TRUE(sim.write());
    }

    struct DialogOptions {
        platform::ProcessId pid = WPHARMA_PID;
        bool visible = true;
        bool readable = true;
        std::string title = DIALOG_TITLE;
        std::string class_name = "#32770";
    };

    // RarAzuvuv's dialog: the phrases sit in a group box, the buttons beside it.
    platform::WindowHandle add_dialog(const DialogOptions& o)
    {
        const auto dialog = sim.add_window({.title = o.title, .class_name = o.class_name, .pid = o.pid,
                                            .visible = o.visible});
        const auto group = sim.add_child(dialog, {.class_name = "Button", .text = "Récapitulatif",
                                                  .readable = o.readable});
        sim.add_child(group, {.class_name = "Static", .text = "Produits hors stupéfiants : 3", .readable = o.readable});
        sim.add_child(group, {.class_name = "Static", .text = "Nombre de boîtes délivrées au client : 4",
                              .readable = o.readable});
        sim.add_child(group, {.class_name = "Static", .text = "Total ordonnance : 25,40 €", .readable = o.readable});
        sim.add_child(dialog, {.class_name = "Button", .text = "&Confirmer", .readable = o.readable});
        sim.add_child(dialog, {.class_name = "Button", .text = "&Annuler", .readable = o.readable});
        return dialog;
    }

    std::vector<WindowSnapshot> search(const SnapshotPredicate& predicate = {})
    {
        EXPECT_TRUE(sim.write());
        return find_trigger_windows(*windows, *processes, predicate);
    }

    SimDesk sim;
    std::shared_ptr<const platform::DeskSource> desk = std::make_shared<const platform::DeskSource>();
    std::shared_ptr<const platform::WindowSystem> windows = std::make_shared<const platform::DeskWindowSystem>(desk);
    std::shared_ptr<const platform::ProcessList> processes = std::make_shared<const platform::DeskProcessList>(desk);
};

TEST_F(DeskSearchTest, FindsTheDialogWithItsControlsInDepthFirstOrder)
{
    sim.add_window({.title = "RarAzuvuv - Facturation", .class_name = "TFormMain", .pid = WPHARMA_PID});
    sim.add_window({.title = "Enregistrer sous", .class_name = "#32770", .pid = WPHARMA_PID});
    const auto dialog = add_dialog({});

    const auto found = search();

    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].hwnd, dialog);
    EXPECT_EQ(found[0].title, DIALOG_TITLE);
    EXPECT_EQ(found[0].class_name, "#32770");
    EXPECT_EQ(found[0].process_name, "WPHARMA.EXE");
    EXPECT_EQ(found[0].process_path, "");
    EXPECT_THAT(found[0].children,
                ElementsAre(ChildSnapshot{"Récapitulatif", "Button", true},
                            ChildSnapshot{"Produits hors stupéfiants : 3", "Static", true},
                            ChildSnapshot{"Nombre de boîtes délivrées au client : 4", "Static", true},
                            ChildSnapshot{"Total ordonnance : 25,40 €", "Static", true},
                            ChildSnapshot{"&Confirmer", "Button", true}, ChildSnapshot{"&Annuler", "Button", true}));
}

TEST_F(DeskSearchTest, ExaminesOnlyVisibleWindowsWhoseTitleNamesTheDelivery)
{
    sim.add_window({.title = "Enregistrer sous", .class_name = "#32770", .pid = WPHARMA_PID});
    add_dialog({.visible = false});
    add_dialog({.title = "Délivrance", .class_name = "TFormDelivrance"});
    const auto visible = add_dialog({});

    std::vector<platform::WindowHandle> examined;
    const auto found = search([&](const WindowSnapshot& snap) {
        examined.push_back(snap.hwnd);
        return true;
    });

    ASSERT_EQ(examined.size(), 2u);
    EXPECT_EQ(examined[1], visible);
    EXPECT_EQ(found.size(), 2u); // enumeration order kept
    EXPECT_EQ(found[1].hwnd, visible);
}

TEST_F(DeskSearchTest, ElevatedDialogIsAcceptedOnItsTopLevelSignature)
{
    const auto dialog = add_dialog({.readable = false});

    const auto found = search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].hwnd, dialog);
    EXPECT_TRUE(found[0].children.empty());

    EXPECT_TRUE(search([](const WindowSnapshot& s) { return is_rarazuvuv_f7_delivery_control(s, true); }).empty());
}

TEST_F(DeskSearchTest, PartlyReadableDialogListsWhatWasReadAndIsJudgedOnIt)
{
    // Only the buttons answer: the list is shorter, not empty, so the phrases are required and missing.
    const auto dialog = sim.add_window({.title = DIALOG_TITLE, .class_name = "#32770", .pid = WPHARMA_PID});
    sim.add_child(dialog, {.class_name = "Static", .text = "Produits hors stupéfiants : 3", .readable = false});
    sim.add_child(dialog, {.class_name = "Button", .text = "&Confirmer"});
    sim.add_child(dialog, {.class_name = "Button", .text = "&Annuler", .visible = false});

    const auto all = search([](const WindowSnapshot&) { return true; });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_THAT(all[0].children, ElementsAre(ChildSnapshot{"&Confirmer", "Button", true},
                                             ChildSnapshot{"&Annuler", "Button", false}));
    EXPECT_TRUE(search().empty());
}

TEST_F(DeskSearchTest, OwnerThatCannotBeQueriedPassesAndAnotherExecutableFails)
{
    const auto hidden_owner = add_dialog({.pid = HIDDEN_OWNER_PID});
    add_dialog({.pid = NOTEPAD_PID});
    const auto no_process = add_dialog({.pid = 0});

    const auto found = search();

    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].hwnd, hidden_owner);
    EXPECT_EQ(found[0].process_name, "");
    EXPECT_EQ(found[1].hwnd, no_process);
    EXPECT_EQ(process_name_from_pid(*processes, NOTEPAD_PID), "notepad.exe");
    EXPECT_EQ(process_name_from_pid(*processes, 9999), "");
}

// ---------------------------------------------------------------------------------------------------------
// Watcher

// Stands in for the basket session: records each forced send and answers as told. Thread-safe.
class RecordingSession {
public:
    struct Call {
        std::string reason;
        F7TriggerMeta meta;
    };

    ForceSendFn callable()
    {
        return [this](std::string_view reason, const F7TriggerMeta& meta) {
            const std::lock_guard lock(mutex_);
            calls_.push_back({std::string(reason), meta});
            if (fail_with_) {
                throw std::runtime_error(*fail_with_);
            }
            return answer_;
        };
    }

    std::vector<Call> calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<platform::WindowHandle> handles() const
    {
        std::vector<platform::WindowHandle> out;
        for (const auto& call : calls()) {
            out.push_back(call.meta.hwnd);
        }
        return out;
    }

    void answer(bool sent) { answer_ = sent; }
    void fail_with(std::string message) { fail_with_ = std::move(message); }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    bool answer_ = true;
    std::optional<std::string> fail_with_;
};

// A watcher whose window search answers from a script that the test changes between polls.
class ScriptedWatcherTest : public ::testing::Test {
protected:
    RarAzuvuvF7TriggerThread make_watcher()
    {
        return RarAzuvuvF7TriggerThread(session.callable(), {.find = [this] {
                                                                  if (search_error) {
                                                                      throw std::runtime_error(*search_error);
                                                                  }
                                                                  return on_screen;
                                                              },
                                                              .clock = clock});
    }

    RecordingSession session;
    std::vector<WindowSnapshot> on_screen;
    std::optional<std::string> search_error;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.7);
};

TEST_F(ScriptedWatcherTest, OneCallPerOpeningOfADialog)
{
    auto watcher = make_watcher();
    on_screen = {delivery_dialog(0x10)};
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_TRUE(watcher.tick());
    }
    EXPECT_THAT(session.handles(), ElementsAre(0x10));

    on_screen.clear();
    watcher.tick();
    on_screen = {delivery_dialog(0x10)}; // reopened under the same handle
    watcher.tick();
    watcher.tick();
    EXPECT_THAT(session.handles(), ElementsAre(0x10, 0x10));

    on_screen = {delivery_dialog(0x10), delivery_dialog(0x20), delivery_dialog(0x30)};
    watcher.tick();
    const auto handles = session.handles(); // two dialogs opening in one poll: one call each
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_THAT(std::vector(handles.begin() + 2, handles.end()), UnorderedElementsAre(0x20, 0x30));
}

TEST_F(ScriptedWatcherTest, SnapshotsWithoutHandleAreIgnoredAndDuplicatesKeepTheLastOne)
{
    auto watcher = make_watcher();
    auto first = delivery_dialog(0x40);
    first.title = "Contrôle de délivrance (1)";
    auto last = delivery_dialog(0x40);
    last.title = "Contrôle de délivrance (2)";
    on_screen = {delivery_dialog(0), first, last};

    watcher.tick();

    const auto calls = session.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].meta.title, "Contrôle de délivrance (2)");
}

TEST_F(ScriptedWatcherTest, CallCarriesTheReasonAndTheRecordAndIsLogged)
{
    LogCapture log;
    auto watcher = make_watcher();
    on_screen = {delivery_dialog(4660)};

    watcher.tick();

    const auto calls = session.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].reason, "rarazuvuv_f7_delivery_control");
    EXPECT_EQ(trigger_from_reason(calls[0].reason), "f7");
    const auto& meta = calls[0].meta;
    EXPECT_EQ(meta.source, "rarazuvuv_f7_ui");
    EXPECT_EQ(meta.trigger, "delivery_control_dialog");
    EXPECT_EQ(meta.hwnd, 4660u);
    EXPECT_EQ(meta.title, DIALOG_TITLE);
    // Local time of the injected clock, to the second, without zone.
    const QString ts = QString::fromStdString(meta.ts);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$)").match(ts).hasMatch()) << meta.ts;
    EXPECT_EQ(QDateTime::fromString(ts, Qt::ISODate).toSecsSinceEpoch(), 1'800'000'000);
    EXPECT_EQ(to_json(meta).dump(), R"({"source":"rarazuvuv_f7_ui","trigger":"delivery_control_dialog",)"
                                    R"("hwnd":4660,"title":"Contrôle de délivrance","ts":")" + meta.ts + R"("})");

    EXPECT_THAT(log.messages(spdlog::level::info), ElementsAre("[WPF7] trigger hwnd=4660 sent=True"));

    session.answer(false);
    on_screen = {delivery_dialog(4661)};
    watcher.tick();
    EXPECT_EQ(log.messages(spdlog::level::info).back(), "[WPF7] trigger hwnd=4661 sent=False");
}

TEST_F(ScriptedWatcherTest, FailingSendIsLoggedCountedAsNotSentAndNotRepeated)
{
    LogCapture log;
    auto watcher = make_watcher();
    session.fail_with("session down");
    on_screen = {delivery_dialog(4660)};

    EXPECT_TRUE(watcher.tick());
    EXPECT_TRUE(watcher.tick());

    EXPECT_EQ(session.calls().size(), 1u);
    std::vector<std::string> wpf7;
    for (const auto& line : log.lines()) {
        if (line.text.starts_with("[WPF7]")) {
            wpf7.push_back(line.text);
        }
    }
    EXPECT_THAT(wpf7, ElementsAre("[WPF7] force_send error: session down", "[WPF7] trigger hwnd=4660 sent=False"));
    EXPECT_THAT(log.messages_starting(spdlog::level::err, "[WPF7]"), ElementsAre("[WPF7] force_send error: session down"));
}

TEST_F(ScriptedWatcherTest, FailingSearchIsLoggedAtDebugAndKeepsTheDialogsAlreadySeen)
{
    LogCapture log;
    auto watcher = make_watcher();
    on_screen = {delivery_dialog(0x10)};
    watcher.tick();

    search_error = "enumeration failed";
    EXPECT_FALSE(watcher.tick());
    EXPECT_THAT(log.messages(spdlog::level::debug), ElementsAre("[WPF7] tick error: enumeration failed"));

    // The dialog stayed open through the failed poll: no second call.
    search_error.reset();
    EXPECT_TRUE(watcher.tick());
    EXPECT_THAT(session.handles(), ElementsAre(0x10));
}

TEST(WatcherThreadTest, PollsOnItsThreadUntilStoppedWithoutWaitingForTheInterval)
{
    LogCapture log;
    RecordingSession session;
    core::Event polled;
    RarAzuvuvF7TriggerThread watcher(session.callable(), {.find =
                                                              [&polled] {
                                                                  polled.set();
                                                                  return std::vector{delivery_dialog(0x77)};
                                                              },
                                                          .poll_interval_s = 3600.0});
    watcher.start();
    ASSERT_TRUE(polled.wait(10.0));

    watcher.stop(); // the thread is now in its hour-long wait
    EXPECT_TRUE(watcher.wait_finished(10.0));
    EXPECT_THAT(session.handles(), ElementsAre(0x77));
    EXPECT_THAT(log.messages_starting(spdlog::level::info, "[WPF7] Monitor"),
                ElementsAre("[WPF7] Monitor started (poll=3600.00s)"));
}

TEST(WatcherThreadTest, StopDuringAPollEndsTheThreadAfterThatPoll)
{
    LogCapture log;
    RecordingSession session;
    int polls = 0;
    std::function<void()> stop_watcher;
    RarAzuvuvF7TriggerThread watcher(session.callable(), {.find = [&] {
                                                              ++polls;
                                                              stop_watcher();
                                                              return std::vector<WindowSnapshot>{};
                                                          }});
    stop_watcher = [&watcher] { watcher.stop(); };
    EXPECT_DOUBLE_EQ(watcher.poll_interval_s(), 0.25);

    watcher.start();
    ASSERT_TRUE(watcher.wait_finished(10.0));
    EXPECT_EQ(polls, 1);
    EXPECT_THAT(log.messages_starting(spdlog::level::info, "[WPF7] Monitor"),
                ElementsAre("[WPF7] Monitor started (poll=0.25s)"));
}

// What a poll calls is lent to the thread: the watcher's end takes it back, and the thread, held in its pause while
// its watcher ends and going on afterwards, releases none of it. The program's watcher calls the basket session,
// whose last share would otherwise go on that thread, the program's objects with it, under the program's end.
TEST(WatcherThreadTest, WhatAPollCallsIsReleasedByTheWatchersEndNotByItsThreadEndingAfterIt)
{
    struct Gate {
        core::Event paused;
        core::Event resume;
    };
    const auto gate = std::make_shared<Gate>();
    const auto sent = std::make_shared<Released>();
    const auto searched = std::make_shared<Released>();
    auto watcher = std::make_unique<RarAzuvuvF7TriggerThread>(
        [witness = ReleaseWitness::reporting_to(sent)](std::string_view, const F7TriggerMeta&) { return true; },
        F7WatcherOptions {
            .find = [witness = ReleaseWitness::reporting_to(searched)] { return std::vector {delivery_dialog()}; },
            .pause =
                [gate](double) {
                    gate->paused.set();
                    gate->resume.wait();
                }});
    watcher->start();
    ASSERT_TRUE(gate->paused.wait(10.0));

    watcher.reset();
    gate->resume.set();

    for (const auto& [call, released] : {std::pair {"force_send", sent}, std::pair {"find", searched}}) {
        ASSERT_TRUE(released->event.wait(10.0)) << call;
        EXPECT_EQ(released->on, std::this_thread::get_id())
            << call << " released by the watcher's thread, after its end";
    }
}

// A poll in progress when the watcher ends finishes first, with what it calls: the watcher's end returns after it.
TEST(WatcherThreadTest, TheWatchersEndWaitsForTheCallInProgress)
{
    struct Call {
        core::Event entered;
        core::Event ending;
        core::Event release;
        std::atomic<bool> ended = false;
    };
    const auto call = std::make_shared<Call>();
    auto watcher = std::make_unique<RarAzuvuvF7TriggerThread>(
        [call](std::string_view, const F7TriggerMeta&) {
            call->entered.set();
            call->release.wait();
            call->ended = true;
            return true;
        },
        F7WatcherOptions {.find = [] { return std::vector {delivery_dialog(0x55)}; }, .poll_interval_s = 3600.0});
    watcher->start();
    ASSERT_TRUE(call->entered.wait(10.0));

    bool ended_before_return = false;
    std::jthread owner([&] {
        call->ending.set();
        watcher.reset();
        ended_before_return = call->ended;
    });
    // Released as the watcher ends: whichever comes first, its end returns after the call.
    EXPECT_TRUE(call->ending.wait(10.0));
    call->release.set();
    owner.join();

    EXPECT_TRUE(ended_before_return);
}

// The watcher over the simulated desk with its default search: RarAzuvuv opens and closes its dialog.
class DeskWatcherTest : public DeskSearchTest {
protected:
    RarAzuvuvF7TriggerThread make_watcher()
    {
        return RarAzuvuvF7TriggerThread(session.callable(), {.find = trigger_window_search(windows, processes)});
    }

    void poll(RarAzuvuvF7TriggerThread& watcher)
    {
        ASSERT_TRUE(sim.write());
        ASSERT_TRUE(watcher.tick());
    }

    RecordingSession session;
};

TEST_F(DeskWatcherTest, SendsOncePerOpeningAndNeverForAnUnrelatedDialog)
{
    auto watcher = make_watcher();
    sim.add_window({.title = "Enregistrer sous", .class_name = "#32770", .pid = WPHARMA_PID});
    sim.add_window({.title = "Confirmation de délivrance", .class_name = "#32770", .pid = WPHARMA_PID});
    poll(watcher);
    EXPECT_TRUE(session.calls().empty());

    const auto first = add_dialog({});
    poll(watcher);
    poll(watcher);
    poll(watcher);
    EXPECT_THAT(session.handles(), ElementsAre(first));

    sim.remove(first);
    poll(watcher);
    const auto second = add_dialog({});
    poll(watcher);
    EXPECT_THAT(session.handles(), ElementsAre(first, second));
}

TEST_F(DeskWatcherTest, AWindowRetitledAsTheDialogIsSeenAtTheNextPollAndRetitledAwayIsForgotten)
{
    auto watcher = make_watcher();
    const auto dialog = add_dialog({.title = "Patientez..."});
    poll(watcher);
    poll(watcher);
    EXPECT_TRUE(session.calls().empty());

    sim.set_text(dialog, DIALOG_TITLE);
    poll(watcher);
    EXPECT_THAT(session.handles(), ElementsAre(dialog));

    sim.set_text(dialog, "Patientez...");
    poll(watcher);
    sim.set_text(dialog, DIALOG_TITLE);
    poll(watcher);
    EXPECT_THAT(session.handles(), ElementsAre(dialog, dialog));
}

TEST_F(DeskWatcherTest, SendsForAnElevatedRarAzuvuvWhoseControlsCannotBeRead)
{
    auto watcher = make_watcher();
    const auto dialog = add_dialog({.readable = false});
    poll(watcher);
    poll(watcher);
    EXPECT_THAT(session.handles(), ElementsAre(dialog));
}

} // namespace
} // namespace velmora::rarazuvuv

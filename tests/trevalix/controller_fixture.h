#pragma once

// A prescription-scan controller on the simulated desk, sending to a fake health-data server, with a screen that
// records what it is asked to show.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "core/clock.h"
#include "fakes/fake_hds_server.h"
#include "platform/desk/desk_win_event_hooks.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "trevalix/controller.h"

namespace velmora::trevalix::testing {

class RecordingScreen final : public TrevalixScreen {
public:
    struct Card {
        nlohmann::json alert;
        std::function<void()> on_closed;
        CardBox box;
    };

    void show_alert(const nlohmann::json& alert, std::function<void()> on_closed) override;
    void close_all_alerts() override { cards.clear(); }
    std::vector<CardBox> alert_cards() const override;
    void set_feedback_handler(FeedbackHandler handler) override { feedback = std::move(handler); }
    void open_qr(const QrNotice& notice, std::function<void(bool)> on_closed) override;
    void close_qr() override;
    bool qr_open() const override { return qr.has_value(); }
    void place_qr(std::optional<int> floor) override { qr_floors.push_back(floor); }
    void posologie_build(PosologieServices given) override
    {
        ++posologie_builds;
        posologie = std::move(given);
    }
    void posologie_start() override { calls.push_back("start"); }
    void posologie_hide() override { calls.push_back("hide"); }
    void posologie_refresh(bool notify) override { calls.push_back(notify ? "refresh+notify" : "refresh"); }
    void posologie_reset() override { calls.push_back("reset"); }
    bool posologie_panel_visible() const override { return panel_visible; }
    void show_scan_refused(const std::string& text) override { scan_refusals.push_back(text); }
    void show_capture_refused(const std::string& text) override { capture_refusals.push_back(text); }

    // Dismisses the card at `index` as its close button would.
    void dismiss(std::size_t index);

    std::vector<Card> cards;
    FeedbackHandler feedback;
    std::optional<QrNotice> qr;
    std::function<void(bool)> qr_closed;
    std::vector<std::optional<int>> qr_floors;
    std::vector<std::string> calls;
    std::vector<std::string> scan_refusals;
    std::vector<std::string> capture_refusals;
    bool panel_visible = false;
    int posologie_builds = 0;
    PosologieServices posologie;
};

struct ControllerFixture {
    QTemporaryDir dir;
    std::filesystem::path root = dir.path().toStdString();
    std::filesystem::path watch_dir = root / "Temp";
    velmora::testing::SimDesk desk;
    fakes::FakeHdsServer hds;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 1000.0);
    std::shared_ptr<platform::DeskSource> desk_source = std::make_shared<platform::DeskSource>();
    std::shared_ptr<platform::DeskWinEventHooks> hooks = std::make_shared<platform::DeskWinEventHooks>(desk_source);
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>();
    // What the controller reports through its hooks. The controller's detached threads (the results poll, the
    // uploads, the shadow reports) may call a hook after the test has ended, so the hooks hold this by shared
    // ownership, never the fixture itself.
    struct Recorded {
        std::mutex mutex;
        std::vector<std::string> events;
        std::vector<nlohmann::ordered_json> shadow_reports;
    };
    const std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();

    ControllerFixture();
    TrevalixOptions options(bool real_clock = false);
    std::vector<std::string> event_names();
    // The scan dialog of RarAzuvuv on the desk; its handle.
    platform::WindowHandle scan_dialog();
    // Starts the capture and opens a scan session as RarAzuvuv's scan dialog does once shown; false when the
    // capture did not start or the session never opened.
    bool open_scan_session(TrevalixController& controller, const velmora::testing::LogCapture& log);
};

// The served flags with these keys on.
nlohmann::json served(std::initializer_list<const char*> on);

} // namespace velmora::trevalix::testing

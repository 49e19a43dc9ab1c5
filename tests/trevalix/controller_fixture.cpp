#include "trevalix/controller_fixture.h"

#include <QTest>

#include "trevalix/spool_fixture.h"
#include "platform/desk/machine_key_protection.h"
#include "platform/desk/desk_windows.h"
#include "platform/desk/desk_processes.h"


namespace velmora::trevalix::testing {

void RecordingScreen::show_alert(const nlohmann::json& alert, std::function<void()> on_closed)
{
    const int y = 12 + 100 * static_cast<int>(cards.size());
    cards.push_back({alert, std::move(on_closed), {true, y, 90}});
}

std::vector<CardBox> RecordingScreen::alert_cards() const
{
    std::vector<CardBox> boxes;
    for (const auto& card : cards) {
        boxes.push_back(card.box);
    }
    return boxes;
}

void RecordingScreen::open_qr(const QrNotice& notice, std::function<void(bool)> on_closed)
{
    close_qr();
    qr = notice;
    qr_closed = std::move(on_closed);
}

void RecordingScreen::close_qr()
{
    if (!qr) {
        return;
    }
    qr.reset();
    if (auto closed = std::exchange(qr_closed, {})) {
        closed(false);
    }
}

void RecordingScreen::dismiss(std::size_t index)
{
    auto card = cards.at(index);
    cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(index));
    if (card.on_closed) {
        card.on_closed();
    }
}

ControllerFixture::ControllerFixture()
{
    std::filesystem::create_directories(watch_dir);
    desk.add_process(1200, "WPHARMA.EXE", "C:\\RarAzuvuv\\WPHARMA.EXE");
    desk.write();
}

TrevalixOptions ControllerFixture::options(bool real_clock)
{
    return {.num_pharma = NUM_PHARMA,
            .hds_url = hds.base_url() + "/",
            .hds_key_provider = constant_key(fakes::FAKE_HDS_KEY),
            .spool_dir = root / "spool",
            .watch_dir = watch_dir,
            .poll_interval_s = 0.5,
            .env = [](const std::string&) { return std::optional<std::string>(); },
            .on_event =
                [recorded = recorded](const std::string& name, const nlohmann::json&) {
                    const std::lock_guard lock(recorded->mutex);
                    recorded->events.push_back(name);
                },
            .shadow_alert_reporter =
                [recorded = recorded](const nlohmann::ordered_json& payload) {
                    const std::lock_guard lock(recorded->mutex);
                    recorded->shadow_reports.push_back(payload);
                },
            .top_right_floor = [] { return std::optional<int>(40); },
            .facilities = {.hooks = hooks,
                           .windows = std::make_shared<platform::DeskWindowSystem>(desk_source),
                           .processes = std::make_shared<platform::DeskProcessList>(desk_source),
                           .protection = std::make_shared<platform::MachineKeyProtection>(root / "key"),
                           .url_allowed = loopback_or_https,
                           .clock = real_clock ? std::shared_ptr<const core::Clock>() : clock}};
}

std::vector<std::string> ControllerFixture::event_names()
{
    const std::lock_guard lock(recorded->mutex);
    return recorded->events;
}

platform::WindowHandle ControllerFixture::scan_dialog()
{
    const auto handle = desk.add_window({.title = "Numérisation", .class_name = "#32770", .pid = 1200});
    desk.write();
    return handle;
}

bool ControllerFixture::open_scan_session(TrevalixController& controller, const velmora::testing::LogCapture& log)
{
    controller.apply_flags(served({"trevalix_enabled"}));
    if (!controller.core()->capture_running()
        || !QTest::qWaitFor([&] { return !log.messages_starting(spdlog::level::info, "hook fenêtre").empty(); },
                            10000)) {
        return false;
    }
    hooks->fire(platform::WIN_EVENT_SYSTEM_FOREGROUND, scan_dialog());
    return QTest::qWaitFor([&] { return !log.messages_starting(spdlog::level::info, "fenêtre Numérisation").empty(); },
                           10000);
}

nlohmann::json served(std::initializer_list<const char*> on)
{
    nlohmann::json flags = nlohmann::json::object();
    for (const char* key : on) {
        flags[key] = true;
    }
    return flags;
}

} // namespace velmora::trevalix::testing

// The monitor over the simulated desk: the billing window and its panel drawn on the desk's screen, read by the
// real OCR engine, and the eligibility server found through its manual address file and asked over HTTP.

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "infra/tls_client.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "counter/monitor/monitor_query.h"
#include "counter/monitor/patient_monitor_thread.h"
#include "counter/process/app_log.h"
#include "platform/desk/desk.h"
#include "platform/qt/qt_fonts.h"
#include "support/fake_eligibility_server.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"

namespace velmora::counter {
namespace patient_monitor_desk_test {

using velmora::testing::FakeEligibilityServer;
using velmora::testing::FakePatient;
using velmora::testing::LogCapture;
using velmora::testing::SimDesk;
using velmora::testing::WindowSpec;

constexpr platform::ScreenRect BILLING_RECT{0, 0, 1920, 1040};
constexpr const char* QUERY_PATH = "/patient/eligibilities-by-name";

QImage counter_screen(const std::vector<QString>& panel_lines)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(90, 110, 140));
    QPainter painter(&screen);
    painter.fillRect(QRect(0, 0, 1920, 1040), QColor(236, 240, 245));
    painter.setFont(platform::open_font_file("arial.ttf", 20));
    painter.setPen(QColor(20, 20, 60));
    int baseline = 187 + 40;
    for (const QString& line : panel_lines) {
        painter.drawText(QPoint(633 + 12, baseline), line);
        baseline += 45;
    }
    return screen;
}

nlohmann::json items(int count)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"category", "VACCINE_" + std::to_string(i)}, {"label", "Vaccin " + std::to_string(i)},
                        {"member_id", "TI:7"}, {"is_self", true}});
    }
    return list;
}

class BubbleRecorder : public HubSignals {
public:
    void show_flow(const nlohmann::ordered_json&) override {}
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override {}
    void show_eligibility_notif(const nlohmann::json& items_shown, const nlohmann::json&) override
    {
        bubbles.push_back(items_shown);
    }
    void show_substitution_notif(const nlohmann::json&) override {}
    void apply_font_scale(double) override {}

    std::vector<nlohmann::json> bubbles;
};

class MonitorOnDesk : public ::testing::Test {
protected:
    MonitorOnDesk()
    {
        hwnd_ = desk_.add_window(WindowSpec{.title = "RarAzuvuv - Facturation", .rect = BILLING_RECT});
        desk_.set_screen_image(counter_screen(
            {"Patient", "Nom : DURAND", "Prenom : CLAIRE", "Lien/Ne(e) : ASSURE 14/06/1985 1 40 ans"}));
        EXPECT_TRUE(desk_.write());
        std::ofstream(manual_file()) << nlohmann::json{{"host", "127.0.0.1"}, {"port", fake_.port()}}.dump();
    }

    std::filesystem::path manual_file() const
    {
        return std::filesystem::path(folder_.path().toStdString()) / "eligibility_server.json";
    }

    void add_durand(int eligibility_count)
    {
        fake_.add_patient(FakePatient{.nom = "DURAND", .prenom = "CLAIRE", .dob = "14/06/1985",
                                      .eligibilities = items(eligibility_count)});
    }

    PatientMonitorThread& monitor()
    {
        if (!monitor_) {
            MonitorServices services;
            services.ensure_server_discovered = [this](const core::Event& stop) {
                return discovery_.ensure_server_discovered(&stop);
            };
            services.find_billing_window = [this] { return capture_.find_rarazuvuv_billing_window(); };
            services.ocr_patient_region = [this](platform::WindowHandle hwnd) {
                return capture_.ocr_patient_region(hwnd);
            };
            services.call_eligibilities_by_name = [this](const MonitorIdentity& identity, const core::Event& stop) {
                return client_.call_eligibilities_by_name(patient_query_of(identity),
                                                          [&stop] { return stop.is_set(); });
            };
            services.session_force_send = [this](const std::string& reason) {
                flushes_.push_back(reason);
                return true;
            };
            services.hub = hub_;
            monitor_ = std::make_unique<PatientMonitorThread>(
                services, MonitorModel{state_, recall_, visits_, checkup_}, PatientMonitorOptions{.clock = clock_});
        }
        return *monitor_;
    }

    void step_after(double seconds)
    {
        clock_->advance(seconds);
        monitor().guarded_tick();
    }

    std::size_t queries() const { return fake_.http_requests(QUERY_PATH).size(); }

    // Noon, 15 June 2025: the patient born on 14 June 1985 is 40.
    std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>(
        static_cast<double>(QDateTime(QDate(2025, 6, 15), QTime(12, 0)).toSecsSinceEpoch()));
    SimDesk desk_;
    platform::WindowHandle hwnd_ = 0;
    QTemporaryDir folder_;
    FakeEligibilityServer fake_;

    const std::shared_ptr<const platform::DeskSource> source_ = std::make_shared<const platform::DeskSource>();
    BillingWindowCapture capture_{BillingWindowFacilities{
        .windows = std::make_shared<platform::DeskWindowSystem>(source_),
        .screen = std::make_shared<platform::DeskScreenCapture>(source_),
        .ocr = std::make_shared<const PanelOcr>(tesseract_runner({.engine_command = [] { return std::string("tesseract"); }}),
                                                clock_)}};

    core::HttpClient http_;
    EligibilityServer server_;
    ElectionMemory elections_;
    EligibilityDiscovery discovery_{server_, elections_, http_,
                                    DiscoveryOptions{.port = 0, .manual_file = manual_file(), .elect = nullptr,
                                                     .clock = clock_}};
    infra::TlsClient channel_{clock_, std::filesystem::path(folder_.path().toStdString()) / "tls_pins.json"};
    EligibilityReadTimeout read_timeout_;
    EligibilityClient client_{server_, channel_, read_timeout_, fake_.token()};

    PatientStateHolder state_;
    LastEligibilities recall_{*clock_};
    VisitMarks visits_{*clock_};
    CheckupSettings settings_;
    CheckupGate checkup_{*clock_, settings_};
    std::shared_ptr<BubbleRecorder> hub_ = std::make_shared<BubbleRecorder>();
    std::vector<std::string> flushes_;
    LogCapture log_{APP_LOGGER_NAME};
    std::unique_ptr<PatientMonitorThread> monitor_;
};

TEST_F(MonitorOnDesk, APatientPanelGivesOneQueryAndOneBubbleAndIsClearedOnceWhenTheWindowStaysClosed)
{
    add_durand(1);
    step_after(0);
    EXPECT_EQ(queries(), 1U);
    ASSERT_EQ(hub_->bubbles.size(), 1U);
    EXPECT_EQ(hub_->bubbles[0], items(1));
    EXPECT_EQ(state_.get_patient_state().status, "found");
    EXPECT_EQ(state_.get_patient_state().nom, "DURAND");

    // The same panel again: nothing asked, nothing shown.
    step_after(3);
    EXPECT_EQ(queries(), 1U);
    EXPECT_EQ(hub_->bubbles.size(), 1U);

    // The billing window closes: nothing changes for 29 s, then the patient is cleared once.
    desk_.remove(hwnd_);
    ASSERT_TRUE(desk_.write());
    step_after(29);
    EXPECT_EQ(state_.get_patient_state().status, "found");
    EXPECT_TRUE(flushes_.empty());
    step_after(2);
    EXPECT_EQ(state_.get_patient_state(), PatientState{});
    EXPECT_EQ(flushes_, std::vector<std::string>{"patient_window_closed"});
    step_after(3);
    EXPECT_EQ(flushes_.size(), 1U);
    EXPECT_EQ(log_.messages_starting(spdlog::level::info, "[PATIENT] Billing window absent").size(), 1U);

    // Nothing of the patient reaches the log.
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.text.find("DURAND"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("CLAIRE"), std::string::npos) << line.text;
    }
}

TEST_F(MonitorOnDesk, SevenNewItemsGiveABubbleOfFive)
{
    add_durand(7);
    step_after(0);
    EXPECT_EQ(queries(), 1U);
    ASSERT_EQ(hub_->bubbles.size(), 1U);
    EXPECT_EQ(hub_->bubbles[0].size(), 5U);
    EXPECT_EQ(hub_->bubbles[0][4]["category"], "VACCINE_4");
    EXPECT_EQ(state_.get_patient_state().eligibilities.size(), 7U);
}

} // namespace patient_monitor_desk_test
} // namespace velmora::counter

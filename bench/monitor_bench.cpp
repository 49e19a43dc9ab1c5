// One step of the patient monitor on the simulated desk, as the program runs it every 3 s: the billing window is
// found, its panel captured and read by the Tesseract engine, the text parsed, and the eligibility server asked
// over loopback. Two patients take turns at the counter so that every step reads and asks. The baseline is the
// OCR engine alone on the same patient's panel, captured beforehand, measured in the same iterations as the steps
// (each iteration one step and one bare engine read, their order alternating): the engine's own time drifts by a
// tenth over a few seconds, which two runs one after the other would read as the step's.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_table.h"
#include "core/clock.h"
#include "core/http.h"
#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "counter/monitor/monitor_query.h"
#include "counter/monitor/patient_monitor_thread.h"
#include "counter/panel/billing_window_capture.h"
#include "counter/panel/panel_ocr.h"
#include "fakes/fake_eligibility_server.h"
#include "infra/tls_client.h"
#include "platform/desk/desk.h"
#include "platform/desk/desk_patient_panel.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"
#include "platform/thread_cpu.h"
#include "platform/windows.h"
#include "support/sim_desk.h"

namespace velmora::bench {

namespace monitor_bench {

constexpr platform::ScreenRect BILLING_RECT = platform::DESK_BILLING_WINDOW_RECT;
constexpr const char* QUERY_PATH = "/patient/eligibilities-by-name";
const QDate TODAY(2025, 6, 15);

struct Patient {
    std::string nom;
    std::string prenom;
    std::string dob;
};

const std::vector<Patient> PATIENTS{{"DURAND", "CLAIRE", "14/06/1985"}, {"MARTIN", "PAUL", "02/03/1962"}};

// The screen of the patient at the counter: one desk capture per patient's desk, so that each keeps its own
// decoded screen image. With one capture for both, the desk would decode a full screen PNG at every step, a cost
// of the stand-in that a workstation's screen capture never pays.
class CurrentPatientScreen final : public platform::ScreenCapture {
public:
    explicit CurrentPatientScreen(const std::size_t& current) : current_(current) { }

    // The next patient's desk, before any capture; its screen image is decoded here, outside the measure.
    void add_desk(const std::filesystem::path& desk_file)
    {
        auto screen = std::make_shared<platform::DeskScreenCapture>(std::make_shared<const platform::DeskSource>(
            [desk_file]() -> std::optional<std::filesystem::path> { return desk_file; }));
        screen->primary_screen_size();
        screens_.push_back(std::move(screen));
    }
    std::optional<QImage> capture(const QRect& area) const override { return screens_.at(current_)->capture(area); }
    std::optional<QSize> primary_screen_size() const override { return screens_.at(current_)->primary_screen_size(); }

private:
    std::vector<std::shared_ptr<const platform::ScreenCapture>> screens_;
    const std::size_t& current_;
};

class NoHub final : public counter::HubSignals {
public:
    void show_flow(const nlohmann::ordered_json&) override {}
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override {}
    void show_eligibility_notif(const nlohmann::json&, const nlohmann::json&) override { ++bubbles; }
    void show_substitution_notif(const nlohmann::json&) override {}
    void apply_font_scale(double) override {}
    std::atomic<int> bubbles{0};
};

// Everything the monitor runs against: one desk per patient, the loopback eligibility server found through its
// manual address file, and the shared counter model.
class MonitorRig {
public:
    MonitorRig()
    {
        for (const Patient& patient : PATIENTS) {
            auto desk = std::make_unique<velmora::testing::SimDesk>();
            desk->add_window(velmora::testing::WindowSpec{.title = "RarAzuvuv - Facturation", .rect = BILLING_RECT});
            desk->set_screen_image(platform::billing_screen(
                platform::PanelPatient {.nom = patient.nom,
                                        .prenom = patient.prenom,
                                        .birth = QDate::fromString(QString::fromStdString(patient.dob), "dd/MM/yyyy")},
                TODAY));
            desk->write();
            patient_screen_->add_desk(desk->file());
            eligibility_.add_patient(fakes::FakePatient{
                .nom = patient.nom, .prenom = patient.prenom, .dob = patient.dob,
                .eligibilities = nlohmann::json::array(
                    {{{"category", "VACCINE_FLU"}, {"label", "Vaccin grippe"}, {"is_self", true}}})});
            desks_.push_back(std::move(desk));
        }
        std::ofstream(manual_file()) << nlohmann::json{{"host", "127.0.0.1"}, {"port", eligibility_.port()}}.dump();
    }

    std::filesystem::path manual_file() const
    {
        return std::filesystem::path(folder_.path().toStdString()) / "eligibility_server.json";
    }

    // The next patient steps up to the counter.
    void next_patient() { current_ = (current_ + 1) % desks_.size(); }

    std::size_t queries() const { return eligibility_.http_requests(QUERY_PATH).size(); }

    void step()
    {
        clock_->advance(3.0);
        monitor_.guarded_tick();
    }

    // The OCR engine alone on the current patient's panel, prepared as the step prepares it.
    std::string ocr_only() const { return ocr_->patient_text(panel_images_.at(current_)); }

    // Each patient's panel captured, outside the measure; the first patient is at the counter again.
    void keep_panel_images()
    {
        const platform::ScreenRect crop = counter::panel_crop(BILLING_RECT);
        panel_images_.clear();
        for (std::size_t patient = 0; patient < desks_.size(); ++patient) {
            current_ = patient;
            panel_images_.push_back(
                screen_->capture(QRect(crop.left, crop.top, crop.width(), crop.height())).value_or(QImage()));
        }
        current_ = 0;
    }

private:
    counter::MonitorServices services()
    {
        counter::MonitorServices s;
        s.ensure_server_discovered = [this](const core::Event& stop) {
            return discovery_.ensure_server_discovered(&stop);
        };
        s.find_billing_window = [this] { return capture_.find_rarazuvuv_billing_window(); };
        s.ocr_patient_region = [this](platform::WindowHandle hwnd) { return capture_.ocr_patient_region(hwnd); };
        s.call_eligibilities_by_name = [this](const counter::MonitorIdentity& identity, const core::Event&) {
            return client_.call_eligibilities_by_name(counter::patient_query_of(identity));
        };
        s.session_force_send = [](const std::string&) { return true; };
        s.hub = hub_;
        return s;
    }

    std::shared_ptr<core::ManualClock> clock_
        = std::make_shared<core::ManualClock>(static_cast<double>(QDateTime(TODAY, QTime(12, 0)).toSecsSinceEpoch()));
    QTemporaryDir folder_;
    std::vector<std::unique_ptr<velmora::testing::SimDesk>> desks_;
    std::size_t current_ = 0;
    fakes::FakeEligibilityServer eligibility_;

    const std::shared_ptr<const platform::DeskSource> source_ = std::make_shared<const platform::DeskSource>(
        [this]() -> std::optional<std::filesystem::path> { return desks_[current_]->file(); });
    const std::shared_ptr<const platform::WindowSystem> windows_
        = std::make_shared<platform::DeskWindowSystem>(source_);
    const std::shared_ptr<CurrentPatientScreen> patient_screen_ = std::make_shared<CurrentPatientScreen>(current_);
    const std::shared_ptr<const platform::ScreenCapture> screen_ = patient_screen_;
    const std::shared_ptr<const counter::PanelOcr> ocr_ = std::make_shared<const counter::PanelOcr>(
        counter::tesseract_runner({.engine_command = [] { return std::string("tesseract"); }}), clock_);
    counter::BillingWindowCapture capture_{
        counter::BillingWindowFacilities{.windows = windows_, .screen = screen_, .ocr = ocr_}};
    std::vector<QImage> panel_images_;

    core::HttpClient http_;
    counter::EligibilityServer server_;
    counter::ElectionMemory elections_;
    counter::EligibilityDiscovery discovery_{
        server_, elections_, http_,
        counter::DiscoveryOptions{.port = 0, .manual_file = manual_file(), .elect = nullptr, .clock = clock_}};
    infra::TlsClient channel_{clock_, std::filesystem::path(folder_.path().toStdString()) / "tls_pins.json"};
    counter::EligibilityReadTimeout read_timeout_;
    counter::EligibilityClient client_{server_, channel_, read_timeout_, eligibility_.token()};

    counter::PatientStateHolder state_;
    counter::LastEligibilities recall_{*clock_};
    counter::VisitMarks visits_{*clock_};
    counter::CheckupSettings settings_;
    counter::CheckupGate checkup_{*clock_, settings_};
    std::shared_ptr<NoHub> hub_ = std::make_shared<NoHub>();
    counter::PatientMonitorThread monitor_{services(), counter::MonitorModel{state_, recall_, visits_, checkup_},
                                           counter::PatientMonitorOptions{.clock = clock_}};
};

// Wall and CPU time spent in the parts of the iterations measured by hand, the CPU time being this thread's, as
// Google Benchmark counts it.
class HandTimer {
public:
    template <typename Work>
    void measure(Work&& work)
    {
        const auto wall_start = std::chrono::steady_clock::now();
        const double cpu_start = platform::thread_cpu_seconds();
        work();
        cpu_seconds_ += platform::thread_cpu_seconds() - cpu_start;
        wall_seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    }

    double wall_seconds() const { return wall_seconds_; }
    double cpu_seconds() const { return cpu_seconds_; }

private:
    double wall_seconds_ = 0.0;
    double cpu_seconds_ = 0.0;
};

void monitor_step(benchmark::State& state)
{
    MonitorRig rig;
    rig.keep_panel_images();
    rig.step(); // discovery and the first patient, outside the measure
    const std::size_t queries_before = rig.queries();
    HandTimer bare_engine;
    bool engine_first = false;
    for (auto _ : state) {
        rig.next_patient();
        engine_first = !engine_first;
        const auto engine_alone = [&] {
            state.PauseTiming();
            bare_engine.measure([&rig] { benchmark::DoNotOptimize(rig.ocr_only()); });
            state.ResumeTiming();
        };
        if (engine_first) {
            engine_alone();
        }
        rig.step();
        if (!engine_first) {
            engine_alone();
        }
    }
    const auto per_iteration = [&state](double total) { return total / static_cast<double>(state.iterations()); };
    state.counters["queries_per_step"] = per_iteration(static_cast<double>(rig.queries() - queries_before));
    state.counters[PAIRED_BASELINE_REAL_MS] = per_iteration(bare_engine.wall_seconds() * 1e3);
    state.counters[PAIRED_BASELINE_CPU_MS] = per_iteration(bare_engine.cpu_seconds() * 1e3);
}

} // namespace monitor_bench

BENCHMARK(monitor_bench::monitor_step)
    ->Name("monitor_step")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

} // namespace velmora::bench

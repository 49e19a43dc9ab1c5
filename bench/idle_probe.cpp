// Measures the counter program at rest: velmora_wp is started on a simulated desk whose billing window shows an
// empty patient panel, against the loopback fake main, health-data and eligibility servers, as the program
// tests start it. Once it logs "Running..." and has settled, its CPU time and resident memory are sampled from
// /proc every second for the measured time; the summary is printed and written as JSON.
//
//   velmora_idle_probe [--seconds=60] [--settle=10] [--json=velmora_idle.json]
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <nlohmann/json.hpp>

#include "fakes/fake_eligibility_server.h"
#include "fakes/fake_hds_server.h"
#include "fakes/fake_server.h"
#include "idle_sampling.h"
#include "platform/desk/desk_patient_panel.h"
#include "support/sim_desk.h"

namespace velmora::bench::idle_probe {

constexpr double IDLE_CPU_GOAL_PERCENT = 0.25;
constexpr double IDLE_RSS_GOAL_MIB = 120.0;
constexpr int START_BUDGET_MS = 60000;

struct Options {
    int seconds = 60;
    int settle = 10;
    std::string json_file = "velmora_idle.json";
};

Options parse_options(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--seconds=")) {
            options.seconds = std::stoi(std::string(argument.substr(10)));
        } else if (argument.starts_with("--settle=")) {
            options.settle = std::stoi(std::string(argument.substr(9)));
        } else if (argument.starts_with("--json=")) {
            options.json_file = std::string(argument.substr(7));
        }
    }
    return options;
}

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int run(const Options& options)
{
    velmora::testing::SimDesk desk;
    const auto program_data = desk.folder() / "ProgramData";
    const auto data_dir = program_data / "Velmora";
    std::filesystem::create_directories(data_dir / "config");
    desk.set_known_folder("ProgramData", program_data);
    desk.add_window(
        velmora::testing::WindowSpec {.title = "RarAzuvuv - Facturation", .rect = platform::DESK_BILLING_WINDOW_RECT});
    // RarAzuvuv's billing window open on an empty patient panel.
    desk.set_screen_image(platform::billing_screen(std::nullopt, QDate::currentDate()));
    if (!desk.write()) {
        std::cerr << "idle probe: the desk file could not be written\n";
        return 1;
    }

    fakes::FakeServer main_server;
    fakes::FakeHdsServer hds;
    fakes::FakeEligibilityServer eligibility;
    main_server.answer_json("POST", "/chat/api/log-startup/", nlohmann::json::object());
    std::ofstream(data_dir / "config" / "eligibility_server.json")
        << nlohmann::json{{"host", "127.0.0.1"}, {"port", eligibility.port()}}.dump();
    std::ofstream(data_dir / "config.json") << nlohmann::json{{"pharmacy_id", "PH-IDLE"},
                                                              {"num_pharma", "123456"},
                                                              {"num_comptoir", 1},
                                                              {"ticket_printing_enabled", false}}
                                                   .dump();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_SIM_DESK", QString::fromStdString(desk.file().string()));
    environment.insert("VELMORA_BASE_API_URL", QString::fromStdString(main_server.base_url()));
    environment.insert("VELMORA_HDS_API_URL", QString::fromStdString(hds.base_url()));
    environment.insert("VELMORA_ELIGIBILITY_API_TOKEN", QString::fromStdString(eligibility.token()));
    environment.insert("VELMORA_DISCOVERY_PORT", "0");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("ProgramData");
    environment.remove("VELMORA_SKIP_SINGLE_INSTANCE");
    environment.remove("VELMORA_VITALE");

    // The output goes to a file, so that a full pipe never stalls the program while it is measured.
    const auto output_file = desk.folder() / "velmora_wp.out";
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QString::fromStdString(output_file.string()));
    process.start(QStringLiteral(VELMORA_WP_BINARY), {});
    if (!process.waitForStarted(10000)) {
        std::cerr << "idle probe: velmora_wp did not start\n";
        return 1;
    }
    QElapsedTimer started;
    started.start();
    while (read_text(output_file).find("Running...") == std::string::npos) {
        if (started.elapsed() > START_BUDGET_MS || process.state() == QProcess::NotRunning) {
            std::cerr << "idle probe: velmora_wp never reached its event loop\n" << read_text(output_file);
            return 1;
        }
        process.waitForFinished(200);
    }
    const auto pid = static_cast<pid_t>(process.processId());
    process.waitForFinished(options.settle * 1000);

    std::vector<ProcessSample> samples;
    QElapsedTimer clock;
    clock.start();
    for (int second = 0; second <= options.seconds && process.state() == QProcess::Running; ++second) {
        if (auto sample = sample_process(pid, static_cast<double>(clock.nsecsElapsed()) / 1e9)) {
            samples.push_back(*sample);
        }
        const qint64 next_ms = static_cast<qint64>(second + 1) * 1000;
        process.waitForFinished(static_cast<int>(std::max<qint64>(0, next_ms - clock.elapsed())));
    }
    process.terminate();
    process.waitForFinished(30000);

    const auto summary = summarise(samples);
    if (!summary) {
        std::cerr << "idle probe: the program ended before it could be measured\n" << read_text(output_file);
        return 1;
    }
    const bool cpu_met = summary->cpu_percent < IDLE_CPU_GOAL_PERCENT;
    const bool rss_met = summary->rss_max_mib < IDLE_RSS_GOAL_MIB;
    std::cout << "velmora_wp at rest over " << summary->seconds << " s\n"
              << "  CPU            " << summary->cpu_percent << " % of one core (goal < " << IDLE_CPU_GOAL_PERCENT
              << " %): " << (cpu_met ? "met" : "MISSED") << "\n"
              << "  with children  " << summary->cpu_percent_with_children << " % (the OCR engine's runs)\n"
              << "  resident       " << summary->rss_max_mib << " MiB at most, " << summary->rss_last_mib
              << " MiB at the end (goal < " << IDLE_RSS_GOAL_MIB << " MiB): " << (rss_met ? "met" : "MISSED")
              << "\n";
    const nlohmann::ordered_json result{{"seconds", summary->seconds},
                                        {"cpu_percent", summary->cpu_percent},
                                        {"cpu_percent_with_children", summary->cpu_percent_with_children},
                                        {"rss_max_mib", summary->rss_max_mib},
                                        {"rss_last_mib", summary->rss_last_mib},
                                        {"cpu_goal_percent", IDLE_CPU_GOAL_PERCENT},
                                        {"rss_goal_mib", IDLE_RSS_GOAL_MIB},
                                        {"cpu_met", cpu_met},
                                        {"rss_met", rss_met}};
    std::ofstream(options.json_file, std::ios::binary | std::ios::trunc) << result.dump(2) << "\n";
    return 0;
}

} // namespace velmora::bench::idle_probe

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    return velmora::bench::idle_probe::run(velmora::bench::idle_probe::parse_options(argc, argv));
}

// The simulated pharmacy counter: plays a scenario around the real velmora_wp and prints its timeline.
//
//   velmora_counter_sim [--scenario FILE] [--out DIR] [--keep-running] [--headless]
//                       [--program PATH] [--data DIR]
//
// Ends with status 0 when every step was seen, the counter ran to the end and quit cleanly, and the patient's
// identity was found nowhere it must not be.
#include <cstdlib>
#include <iostream>

#include <QGuiApplication>

#include "sim/scenario_run.h"

namespace velmora_counter_sim {

struct Arguments {
    velmora::sim::RunOptions run{};
    bool valid = true;
};

Arguments read_arguments(int argc, char** argv)
{
    Arguments arguments;
    auto& run = arguments.run;
    run.scenario_file = std::filesystem::path(VELMORA_SIM_SOURCE_DIR) / "scenarios" / "counter_day.json";
    run.out_dir = std::filesystem::current_path() / "sim-output";
    run.program = VELMORA_SIM_PROGRAM;
    run.bundle_dir = std::filesystem::path(VELMORA_SIM_SOURCE_DIR) / ".." / "data";
    run.headless = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        const bool has_value = i + 1 < argc;
        if (option == "--keep-running") {
            run.keep_running = true;
        } else if (option == "--headless") {
            run.headless = true;
        } else if (option == "--scenario" && has_value) {
            run.scenario_file = argv[++i];
        } else if (option == "--out" && has_value) {
            run.out_dir = argv[++i];
        } else if (option == "--program" && has_value) {
            run.program = argv[++i];
        } else if (option == "--data" && has_value) {
            run.bundle_dir = argv[++i];
        } else {
            std::cerr << "unknown or incomplete option: " << option << "\n";
            arguments.valid = false;
        }
    }
    run.out_dir = std::filesystem::absolute(run.out_dir);
    run.bundle_dir = std::filesystem::weakly_canonical(run.bundle_dir);
    return arguments;
}

} // namespace velmora_counter_sim

int main(int argc, char** argv)
{
    auto arguments = velmora_counter_sim::read_arguments(argc, argv);
    if (!arguments.valid) {
        std::cerr << "usage: velmora_counter_sim [--scenario FILE] [--out DIR] [--keep-running] [--headless] "
                     "[--program PATH] [--data DIR]\n";
        return 2;
    }
    // The simulation draws the counter's screen and the tickets' pictures; it never shows a window itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QGuiApplication app(argc, argv);
    arguments.run.timeline = &std::cout;
    try {
        const velmora::sim::RunReport report = velmora::sim::run_scenario(arguments.run);
        std::cout << "\nPictures of the windows shown and the tickets printed: "
                  << (arguments.run.out_dir / "pictures").string() << "\n"
                  << "The counter's session (desk, data folder, RarAzuvuv's logs, spooler): "
                  << (arguments.run.out_dir / "session").string() << "\n";
        for (const std::string& missed : report.missed) {
            std::cout << "NOT SEEN: " << missed << "\n";
        }
        const bool ok = arguments.run.keep_running ? report.started && report.leaks.empty() : report.succeeded();
        std::cout << (ok ? "The scenario played to its end." : "The scenario did not play as written.") << "\n";
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "the simulation cannot run: " << error.what() << "\n";
        return 1;
    }
}

// The simulated pharmacy counter: plays a scenario around the real velmora_wp and prints its timeline.
//
//   velmora_counter_sim [--scenario FILE] [--out DIR] [--keep-running] [--headless]
//                       [--program PATH] [--data DIR] [--servers-only]
//
// --program plays the scenario with another build of velmora_wp; --servers-only starts the scenario's servers and
// the counter's session without the counter, prints the command that starts it by hand, and serves until Ctrl-C.
//
// The counter's windows show on the display when there is one (DISPLAY or WAYLAND_DISPLAY), unless --headless
// asks for them to be drawn off screen only. Ends with status 0 when every step was seen, the counter ran to the
// end and quit cleanly, and the patient's identity was found nowhere it must not be (with --keep-running: when
// the counter started and the identity check holds). Ctrl-C or SIGTERM ends the run: the counter is asked to
// quit, the identity is checked and the status printed; status 130 when that cut the steps short.
#include <cstdlib>
#include <iostream>

#include <QGuiApplication>

#include "core/thread_sanitizer.h"
#include "sim/display_choice.h"
#include "sim/interrupt.h"
#include "sim/runtime_dir.h"
#include "sim/scenario_run.h"
#include "sim/servers_only.h"

namespace velmora_counter_sim {

struct Arguments {
    velmora::sim::RunOptions run{};
    bool headless = false;
    bool servers_only = false;
    bool valid = true;
};

constexpr int INTERRUPTED_STATUS = 130;

Arguments read_arguments(int argc, char** argv)
{
    Arguments arguments;
    auto& run = arguments.run;
    run.scenario_file = std::filesystem::path(VELMORA_SIM_SOURCE_DIR) / "scenarios" / "counter_day.json";
    run.out_dir = std::filesystem::current_path() / "sim-output";
    run.program = VELMORA_SIM_PROGRAM;
    run.subreaper = VELMORA_SIM_SUBREAPER;
    run.bundle_dir = std::filesystem::path(VELMORA_SIM_SOURCE_DIR) / ".." / "data";
    for (int i = 1; i < argc; ++i) {
        const std::string_view option(argv[i]);
        const bool has_value = i + 1 < argc;
        if (option == "--keep-running") {
            run.keep_running = true;
        } else if (option == "--headless") {
            arguments.headless = true;
        } else if (option == "--servers-only") {
            arguments.servers_only = true;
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
    // The counter runs in the session's folder, not in this one.
    run.program = std::filesystem::absolute(run.program);
    run.bundle_dir = std::filesystem::weakly_canonical(run.bundle_dir);
    return arguments;
}

} // namespace velmora_counter_sim

int main(int argc, char** argv)
{
    auto arguments = velmora_counter_sim::read_arguments(argc, argv);
    if (!arguments.valid) {
        std::cerr << "usage: velmora_counter_sim [--scenario FILE] [--out DIR] [--keep-running] [--headless] "
                     "[--program PATH] [--data DIR] [--servers-only]\n";
        return 2;
    }
    // Decided from the environment as it was given, before the simulation sets its own platform: it draws the
    // counter's screen and the tickets' pictures and never shows a window itself.
    arguments.run.counter_platform
        = velmora::sim::counter_platform(arguments.headless, velmora::sim::display_environment());
    qputenv("QT_QPA_PLATFORM", velmora::sim::HEADLESS_PLATFORM);
    try {
        const std::filesystem::path runtime
            = velmora::sim::runtime_dir_for(velmora::sim::inherited_runtime_dir(), arguments.run.out_dir / "runtime");
        qputenv(velmora::sim::RUNTIME_DIR_VARIABLE, QByteArray::fromStdString(runtime.string()));
    } catch (const std::exception& error) {
        std::cerr << "the simulation cannot run: " << error.what() << "\n";
        return 1;
    }
    const QGuiApplication app(argc, argv);
    velmora::core::keep_qt_pool_threads();
    const velmora::sim::InterruptWatch interrupt;
    arguments.run.interrupted = &velmora::sim::InterruptWatch::requested;
    arguments.run.interrupts = &velmora::sim::InterruptWatch::requests;
    arguments.run.timeline = &std::cout;
    try {
        if (arguments.servers_only) {
            velmora::sim::serve_without_counter(arguments.run, std::cout, &velmora::sim::InterruptWatch::requested);
            return 0;
        }
        const velmora::sim::RunReport report = velmora::sim::run_scenario(arguments.run);
        std::cout << "\nPictures of the windows shown and the tickets printed: "
                  << (arguments.run.out_dir / "pictures").string() << "\n"
                  << "The counter's session (desk, data folder, RarAzuvuv's logs, spooler): "
                  << (arguments.run.out_dir / "session").string() << "\n";
        for (const std::string& missed : report.missed) {
            std::cout << "NOT SEEN: " << missed << "\n";
        }
        if (report.interrupted) {
            std::cout << "The scenario was interrupted before its end.\n";
            return velmora_counter_sim::INTERRUPTED_STATUS;
        }
        const bool ok = arguments.run.keep_running ? report.started && report.identity_checked() : report.succeeded();
        std::cout << velmora::sim::run_verdict(report, arguments.run.keep_running) << "\n";
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "the simulation cannot run: " << error.what() << "\n";
        return 1;
    }
}

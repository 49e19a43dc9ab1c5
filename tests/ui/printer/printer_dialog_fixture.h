#pragma once

// What the printer dialog tests share: a simulated desk with three printers of the folder spooler, a settings
// file in the desk's folder, a print service printing the test tickets for real into the spooler, the station's
// running printer values, and scripted message boxes that record what they were asked.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QSignalSpy>
#include <QString>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/threads.h"
#include "counter/ticket/counter_ticket.h"
#include "settings/config_util.h"
#include "support/sim_desk.h"
#include "support/sim_printers.h"
#include "ticket_printer/service.h"
#include "ui/printer/printer_detection_progress.h"

namespace velmora::ui::test {

inline constexpr const char* RECEIPT = "EPSON TM-T20III";
inline constexpr const char* OFFICE = "Bureau LaserJet";
inline constexpr const char* BROKEN = "Caisse HS";

struct Prompt {
    std::string kind; // "information", "warning" or "question"
    QString title;
    QString text;

    bool operator==(const Prompt&) const = default;
};

inline void PrintTo(const Prompt& prompt, std::ostream* os)
{
    *os << prompt.kind << " [" << prompt.title.toStdString() << "] " << prompt.text.toStdString();
}

// Message boxes that record each prompt and answer the questions from a queue (No when it is empty).
struct ScriptedPrompts {
    std::vector<Prompt> shown{};
    std::deque<bool> answers{};

    PrinterDialogPrompts prompts()
    {
        return {
            .information = [this](QWidget*, const QString& t, const QString& x) { shown.push_back({"information", t, x}); },
            .warning = [this](QWidget*, const QString& t, const QString& x) { shown.push_back({"warning", t, x}); },
            .ask_yes_no = [this](QWidget*, const QString& t, const QString& x) {
                shown.push_back({"question", t, x});
                if (answers.empty()) {
                    return false;
                }
                const bool answer = answers.front();
                answers.pop_front();
                return answer;
            },
        };
    }
};

// The system's write steps, but the settings file cannot be written while `disk_full` is set, as on a full disk.
inline core::AtomicWriteSteps steps_failing_while(const bool& disk_full)
{
    core::AtomicWriteSteps steps = core::system_write_steps();
    steps.write_synced = [&disk_full, write = steps.write_synced](const core::FileInFolder& file,
                                                                  std::string_view bytes, core::NativeFile& out) {
        return disk_full ? std::make_error_code(std::errc::no_space_on_device) : write(file, bytes, out);
    };
    return steps;
}

// A test print that waits for the test to let it go, then prints through `inner`.
struct HeldTestPrint {
    std::shared_ptr<core::Event> release = std::make_shared<core::Event>();

    TestTicketPrinter wrap(TestTicketPrinter inner) const
    {
        return [release = release, inner = std::move(inner)](const std::string& p, const std::string& b, double s) {
            release->wait(10.0);
            return inner(p, b, s);
        };
    }
};

class PrinterDialogFixture : public ::testing::Test {
protected:
    PrinterDialogFixture()
    {
        printers.add({.name = OFFICE});
        printers.add({.name = RECEIPT});
        printers.add({.name = BROKEN, .fail = {{"write", 5}}});
        EXPECT_TRUE(printers.write());
    }

    PrinterDialogServices services(std::optional<DetectionOutcome> detection = std::nullopt)
    {
        return {
            .list_printers = [] { return std::vector<std::string>{OFFICE, RECEIPT, BROKEN}; },
            .detect_printer = [this, detection](QWidget*) {
                ++detections;
                return detection.value_or(DetectionOutcome{});
            },
            .detect_offset = [this](const std::string& printer) {
                offset_probes.push_back(printer);
                return probed_offset;
            },
            .print_test_ticket = held ? held->wrap(real_test_print()) : real_test_print(),
            .running_values = [this] { return running; },
            .apply_running = [this](const RunningPrinterUpdate& update) { applied.push_back(update); },
            .prompts = boxes.prompts(),
        };
    }

    // The print service's test print on the folder spooler, sharing ownership of the service with the worker.
    TestTicketPrinter real_test_print() const
    {
        return [service = service](const std::string& printer, const std::string& backend, double scale) {
            return service->print_test(printer, {.backend = backend, .scale = scale});
        };
    }

    // Waits for the `n`-th test result of a dialog (the worker is real, the wait bounded).
    static void wait_results(QSignalSpy& spy, int n)
    {
        while (spy.count() < n) {
            ASSERT_TRUE(spy.wait(5000)) << "no test result came back";
        }
    }

    settings::Settings stored() const { return settings::read_config_file(config_path()); }
    std::filesystem::path config_path() const { return desk.folder() / "config.json"; }
    std::size_t raw_jobs(const char* printer) const { return printers.raw_jobs(printer).size(); }
    // Device-context sessions that drew a ticket image (width queries open sessions too).
    std::size_t image_jobs(const char* printer) const
    {
        std::size_t drawn = 0;
        for (const auto& session : printers.dc_sessions(printer)) {
            const auto calls = session.call_names();
            drawn += std::find(calls.begin(), calls.end(), "draw_image") != calls.end() ? 1 : 0;
        }
        return drawn;
    }

    velmora::testing::SimDesk desk;
    velmora::testing::SimPrinters printers{desk};
    // Set: the settings file cannot be written.
    bool disk_full = false;
    settings::ConfigStore config {desk.folder() / "config.json", [](const std::string&) {},
                                  steps_failing_while(disk_full)};
    std::shared_ptr<ticket_printer::PrintService> service = std::make_shared<ticket_printer::PrintService>(
        [] { return ticket_printer::PrinterConfig{}; });
    counter::PrinterValues running{.printer_name = RECEIPT};
    std::vector<RunningPrinterUpdate> applied{};
    ScriptedPrompts boxes{};
    std::optional<HeldTestPrint> held{};
    int detections = 0;
    std::vector<std::string> offset_probes{};
    std::optional<double> probed_offset{};
};

} // namespace velmora::ui::test

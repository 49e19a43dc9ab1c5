// The panel read, measured: every case of the corpus (panel_read_corpus.h) is drawn on the simulated desk's
// patient panel and read the way the monitor reads it, through the program's own capture, enlargement, the real
// Tesseract engine with the program's options, and the parser; the rates per kind and the read times are printed
// and written as JSON. The names are the corpus's own: no real patient.
//
//   velmora_panel_read [--json=velmora_panel_read.json] [--show-misses]
//
// --show-misses prints, for each case whose name or first name is not read exactly, what was drawn, what was
// read and the engine's text (the corpus's invented names only).
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include <QDateTime>
#include <QGuiApplication>

#include "core/clock.h"
#include "counter/panel/billing_window_capture.h"
#include "counter/panel/panel_ocr.h"
#include "panel_read_corpus.h"
#include "panel_read_rates.h"
#include "platform/desk/desk.h"
#include "platform/desk/desk_patient_panel.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"
#include "support/sim_desk.h"

namespace velmora::bench::panel_read {

std::optional<std::string> date_text(const std::optional<counter::CalendarDate>& date)
{
    if (!date) {
        return std::nullopt;
    }
    return QDate(static_cast<int>(date->year()), static_cast<int>(static_cast<unsigned>(date->month())),
                 static_cast<int>(static_cast<unsigned>(date->day())))
        .toString(QStringLiteral("dd/MM/yyyy"))
        .toStdString();
}

int run(const std::string& json_file, bool show_misses)
{
    const QDate today(2025, 6, 15);
    const auto clock
        = std::make_shared<core::ManualClock>(static_cast<double>(QDateTime(today, QTime(12, 0)).toSecsSinceEpoch()));

    velmora::testing::SimDesk desk;
    desk.add_window(
        velmora::testing::WindowSpec {.title = "RarAzuvuv - Facturation", .rect = platform::DESK_BILLING_WINDOW_RECT});
    const auto source = std::make_shared<const platform::DeskSource>(
        [&desk]() -> std::optional<std::filesystem::path> { return desk.file(); });
    const auto screen = std::make_shared<const platform::DeskScreenCapture>(source);
    const auto ocr = std::make_shared<const counter::PanelOcr>(
        counter::tesseract_runner({.engine_command = [] { return std::string("tesseract"); }}), clock);
    const counter::BillingWindowCapture capture(counter::BillingWindowFacilities {
        .windows = std::make_shared<const platform::DeskWindowSystem>(source), .screen = screen, .ocr = ocr});

    std::vector<PanelReadOutcome> outcomes;
    for (const PanelReadCase& c : panel_read_corpus(today)) {
        desk.set_screen_image(platform::billing_screen(c.patient, today, c.noise));
        if (!desk.write()) {
            std::cerr << "panel read: the desk file could not be written\n";
            return 1;
        }
        const auto hwnd = capture.find_rarazuvuv_billing_window();
        if (!hwnd) {
            std::cerr << "panel read: the billing window is not on the desk\n";
            return 1;
        }
        // The desk decodes its new screen image once, outside the measure: a workstation's capture has none.
        screen->primary_screen_size();
        const auto started = std::chrono::steady_clock::now();
        const counter::PatientPanelRead read = capture.ocr_patient_region(*hwnd);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        if (!read.diag) {
            std::cerr << "panel read: the read failed (is the tesseract engine installed?)\n";
            return 1;
        }
        if (show_misses && (read.nom != c.patient.nom || read.prenom != c.patient.prenom)) {
            const platform::ScreenRect crop = counter::panel_crop(platform::DESK_BILLING_WINDOW_RECT);
            const auto shot = screen->capture(QRect(crop.left, crop.top, crop.width(), crop.height()));
            std::cout << "[" << c.kind << "] drawn " << c.patient.nom << " / " << c.patient.prenom << ", read "
                      << read.nom.value_or("-") << " / " << read.prenom.value_or("-") << "\n"
                      << (shot ? ocr->patient_text(*shot) : std::string()) << "\n";
        }
        outcomes.push_back(PanelReadOutcome {
            .kind = c.kind,
            .nom = c.patient.nom,
            .prenom = c.patient.prenom,
            .dob = c.expected_dob
                ? std::optional<std::string>(c.expected_dob->toString(QStringLiteral("dd/MM/yyyy")).toStdString())
                : std::nullopt,
            .age = c.expected_age,
            .read_nom = read.nom,
            .read_prenom = read.prenom,
            .read_dob = date_text(read.dob),
            .read_age = read.age,
            .read_ms = took.count(),
        });
    }

    const auto rates = rates_by_kind(outcomes);
    const ReadTimes times = read_times(outcomes);
    std::cout << "\npanel read on the desk (" << outcomes.size() << " panels)\n" << rates_text(rates, times);
    std::ofstream out(json_file, std::ios::binary | std::ios::trunc);
    out << rates_json(rates, times).dump(2) << "\n";
    if (!out) {
        std::cerr << "could not write " << json_file << "\n";
        return 1;
    }
    std::cout << "panel read written to " << json_file << "\n";
    return 0;
}

} // namespace velmora::bench::panel_read

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::string json_file = "velmora_panel_read.json";
    bool show_misses = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with("--json=")) {
            json_file = std::string(argument.substr(7));
        } else if (argument == "--show-misses") {
            show_misses = true;
        }
    }
    QGuiApplication app(argc, argv);
    return velmora::bench::panel_read::run(json_file, show_misses);
}

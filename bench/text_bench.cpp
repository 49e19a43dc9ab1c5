// The texts read from the screen: the patient panel's OCR text parsed into an identity, and names turned into
// the comparison keys of the screen reading. Each beside a plain pass over the same text.
#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include <QString>
#include <benchmark/benchmark.h>

#include "counter/panel/panel_text_parser.h"
#include "rarazuvuv/ecran_text.h"

namespace velmora::bench {

namespace text_bench {

// The panel as the OCR engine reads it, with its usual slips: an icon remnant, "Prenom" with a separator, the
// drop-down arrow read as a final letter, the rank glued to the age.
constexpr std::string_view PANEL_TEXT = "© Patient\n"
                                        "Nom : DURAND-LEFEBVRE v\n"
                                        "Prenom =) MARIE CLAIRE\n"
                                        "Lien/Ne(e) : ASSURE 14/06/1985 140 ans\n"
                                        "N° SS : 2 85 06 75 112 034 56\n"
                                        "Caisse : 751 CPAM PARIS  Mutuelle : 12345678\n";

constexpr std::chrono::year_month_day TODAY{std::chrono::year{2025}, std::chrono::month{6}, std::chrono::day{15}};

constexpr std::array<std::string_view, 16> SCREEN_NAMES{
    "DURAND-LEFEBVRE", "Marie-Claire",      "Éloïse",           "Straße",           "N'GUYEN Thị",
    "Ça  va  Œuvre",   "LE GOFF  Anaïs",    "d'Artagnan",       "MÜLLER Jürgen",    "  O'NEILL  ",
    "BENOÎT",          "François-Xavier",   "ÆLFRED ØSTERGÅRD", "García Núñez",     "ZOÉ",
    "Jean-Baptiste Hélène"};

void panel_text_parse(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(counter::read_panel_identity(PANEL_TEXT, TODAY));
    }
}

// Splitting the text into lines, the first thing every parser of the panel does.
void panel_text_parse_baseline(benchmark::State& state)
{
    for (auto _ : state) {
        const QString text = QString::fromUtf8(PANEL_TEXT.data(), static_cast<qsizetype>(PANEL_TEXT.size()));
        benchmark::DoNotOptimize(counter::split_lines(text));
    }
}

void screen_text_normalise(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string_view name : SCREEN_NAMES) {
            benchmark::DoNotOptimize(rarazuvuv::normaliser(name));
        }
    }
}

// Qt's upper-casing of the same names, the first step of the key.
void screen_text_normalise_baseline(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string_view name : SCREEN_NAMES) {
            benchmark::DoNotOptimize(
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUpper().toUtf8());
        }
    }
}

} // namespace text_bench

BENCHMARK(text_bench::panel_text_parse)->Name("panel_text_parse")->Unit(benchmark::kMicrosecond);
BENCHMARK(text_bench::panel_text_parse_baseline)->Name("panel_text_parse_baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(text_bench::screen_text_normalise)->Name("screen_text_normalise")->Unit(benchmark::kMicrosecond);
BENCHMARK(text_bench::screen_text_normalise_baseline)
    ->Name("screen_text_normalise_baseline")
    ->Unit(benchmark::kMicrosecond);

} // namespace velmora::bench

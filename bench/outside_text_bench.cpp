// Texts that come from outside at any length: a long log line full of identity pairs through the log guard, and
// a long assistant answer of unclosed asterisks through its markup. Both must grow with the text's length, not
// its square; each beside a plain pass over the same text.
#include <string>

#include <QString>
#include <benchmark/benchmark.h>

#include "infra/log_guard.h"
#include "chat/ui/ovela_markup.h"

namespace velmora::bench {

namespace outside_text_bench {

// About 280 KB: a line in which every pair is redacted.
std::string long_log_line()
{
    std::string line;
    while (line.size() < 280'000) {
        line += "nom=DURAND, ";
    }
    return line;
}

// About 30 KB of asterisks that open and never close.
QString long_answer()
{
    QString text;
    for (int i = 0; i < 10'000; ++i) {
        text += QStringLiteral(" *a");
    }
    return text;
}

void log_redact_long_line(benchmark::State& state)
{
    const std::string line = long_log_line();
    for (auto _ : state) {
        benchmark::DoNotOptimize(infra::redact(std::string_view(line)));
    }
}

// The line's trip to UTF-16 and back, which the redaction makes too.
void log_redact_long_line_baseline(benchmark::State& state)
{
    const std::string line = long_log_line();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toUtf8().toStdString());
    }
}

void chat_markup_long_answer(benchmark::State& state)
{
    const QString answer = long_answer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::_ovela_render_md(answer));
    }
}

// The escape of the same answer, the markup's first step.
void chat_markup_long_answer_baseline(benchmark::State& state)
{
    const QString answer = long_answer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::html_escape(answer));
    }
}

} // namespace outside_text_bench

BENCHMARK(outside_text_bench::log_redact_long_line)->Name("log_redact_long_line")->Unit(benchmark::kMillisecond);
BENCHMARK(outside_text_bench::log_redact_long_line_baseline)
    ->Name("log_redact_long_line_baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(outside_text_bench::chat_markup_long_answer)->Name("chat_markup_long_answer")->Unit(benchmark::kMillisecond);
BENCHMARK(outside_text_bench::chat_markup_long_answer_baseline)
    ->Name("chat_markup_long_answer_baseline")
    ->Unit(benchmark::kMillisecond);

} // namespace velmora::bench

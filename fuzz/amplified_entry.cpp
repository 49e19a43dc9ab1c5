// The entry point of the harnesses of text readers: the input handed to the harness's text_reader_input as it is,
// or, in the amplified pass, at three sizes with the growth of its processor time judged (amplified.h). A growth
// found stops the run as a broken property, which libFuzzer saves as a finding.

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

#include "amplified.h"
#include "fuzz_support.h"

namespace {

double processor_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double reading_seconds(const std::string& text)
{
    const double started = processor_seconds();
    velmora::fuzz::text_reader_input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return processor_seconds() - started;
}

void runaway_reading(int /*signal*/)
{
    static constexpr std::string_view SAID = "property broken: the reading's time grows faster than its input: the "
                                             "reading ran to twice its allowed processor time\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, SAID.data(), SAID.size());
    std::abort();
}

// Stops the process once it has spent `seconds` more of processor time (SIGPROF), or never with 0.
void stop_after(double seconds)
{
    static const bool handled = [] {
        struct sigaction action { };
        action.sa_handler = runaway_reading;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGPROF, &action, nullptr) == 0;
    }();
    if (!handled) {
        return;
    }
    const auto whole = static_cast<long>(seconds);
    itimerval timer {};
    timer.it_value.tv_sec = whole;
    timer.it_value.tv_usec = static_cast<long>((seconds - static_cast<double>(whole)) * 1e6);
    if (seconds > 0 && timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) {
        timer.it_value.tv_usec = 1;
    }
    setitimer(ITIMER_PROF, &timer, nullptr);
}

// The time of the larger text's reading, after `smaller_seconds` for the smaller one; a growth found (timed again,
// the shortest times judged) stops the run.
double judged_reading(const std::string& smaller, double smaller_seconds, const std::string& larger)
{
    namespace fuzz = velmora::fuzz;
    const auto timed_larger = [&] {
        stop_after(fuzz::GROWTH_RUNAWAY * fuzz::growth_allowed_seconds(smaller.size(), smaller_seconds, larger.size()));
        const double seconds = reading_seconds(larger);
        stop_after(0);
        return seconds;
    };
    double larger_seconds = timed_larger();
    for (int retry = 0; retry < fuzz::GROWTH_RETRIES
         && fuzz::grows_faster(smaller.size(), smaller_seconds, larger.size(), larger_seconds);
         ++retry) {
        smaller_seconds = std::min(smaller_seconds, reading_seconds(smaller));
        larger_seconds = std::min(larger_seconds, timed_larger());
    }
    const std::string times = std::to_string(smaller_seconds) + " s at " + std::to_string(smaller.size()) + " bytes, "
        + std::to_string(larger_seconds) + " s at " + std::to_string(larger.size()) + " bytes";
    if (fuzz::grows_faster(smaller.size(), smaller_seconds, larger.size(), larger_seconds)) {
        fuzz::property_broken("the reading's time grows faster than its input: " + times);
    }
    if (larger_seconds >= fuzz::GROWTH_FLOOR_SECONDS) {
        std::fprintf(stderr, "amplified: %s, judged in proportion\n", times.c_str());
    }
    return larger_seconds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* given, std::size_t given_size)
{
    namespace fuzz = velmora::fuzz;
    const std::size_t target = fuzz::amplified_bytes();
    if (target == 0) {
        return fuzz::text_reader_input(given, given_size);
    }
    // The sizes from the smallest up, each at least twice the one before (a piece that does not repeat within a
    // smaller size gives one size only, no growth to judge).
    const std::string_view input(reinterpret_cast<const char*>(given), given_size);
    std::vector<std::string> texts;
    for (std::size_t share = fuzz::AMPLIFY_SIZE_RATIO * fuzz::AMPLIFY_SIZE_RATIO; share >= 1;
         share /= fuzz::AMPLIFY_SIZE_RATIO) {
        std::string text = fuzz::amplified_text(input, target / share);
        if (texts.empty() || text.size() >= 2 * texts.back().size()) {
            texts.push_back(std::move(text));
        }
    }
    double seconds = reading_seconds(texts.front());
    for (std::size_t i = 1; i < texts.size(); ++i) {
        seconds = judged_reading(texts[i - 1], seconds, texts[i]);
    }
    return 0;
}

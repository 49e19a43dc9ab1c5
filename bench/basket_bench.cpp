// The basket session under a burst of 100 boxes scanned in a row, as a pharmacist empties a basket of a chronic
// patient: every scan runs the per-scan hooks and re-arms the idle timer on a thread of its own. The baseline is
// the same burst with timers that start no thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "counter/basket/scan_session.h"

namespace velmora::bench {

namespace basket_bench {

constexpr int BURST = 100;

class QuietHub final : public counter::HubSignals {
public:
    void show_flow(const nlohmann::ordered_json&) override {}
    void show_eligibilities_only(const std::string&, const nlohmann::json&, bool, int) override {}
    void show_eligibility_notif(const nlohmann::json&, const nlohmann::json&) override {}
    void show_substitution_notif(const nlohmann::json&) override {}
    void apply_font_scale(double) override {}
};

class InertTimer final : public counter::OneShotTimer {
public:
    void cancel() override {}
};

class InertTimers final : public counter::OneShotTimerFacility {
public:
    std::shared_ptr<counter::OneShotTimer> start(double, std::function<void()>) override
    {
        return std::make_shared<InertTimer>();
    }
};

std::vector<std::string> burst_codes()
{
    std::vector<std::string> codes;
    for (int i = 0; i < BURST; ++i) {
        codes.push_back("3400930" + std::to_string(100000 + i));
    }
    return codes;
}

void run_burst(benchmark::State& state, const std::shared_ptr<counter::OneShotTimerFacility>& timers)
{
    const std::vector<std::string> codes = burst_codes();
    const auto hub = std::make_shared<QuietHub>();
    std::atomic<long long> counted{0};
    counter::ScanSessionServices services;
    services.mesure = [&counted](const std::string&) { ++counted; };
    services.patient_present = [] { return false; };
    services.is_opioid_cip = [](const std::string&) { return false; };
    services.substitution_check = [](const std::string&) -> std::optional<nlohmann::json> { return std::nullopt; };
    services.timers = timers;
    services.start_thread = [](std::string, std::function<void()>) {};
    for (auto _ : state) {
        counter::ScanSession session(hub, services);
        for (const std::string& code : codes) {
            session.add_product(code, "BOITE " + code, 1);
        }
        benchmark::DoNotOptimize(session.snapshot().products.size());
    }
}

void basket_burst_100(benchmark::State& state)
{
    run_burst(state, std::make_shared<counter::ThreadTimerFacility>("basket-idle"));
}

void basket_burst_100_baseline(benchmark::State& state)
{
    run_burst(state, std::make_shared<InertTimers>());
}

} // namespace basket_bench

BENCHMARK(basket_bench::basket_burst_100)->Name("basket_burst_100")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(basket_bench::basket_burst_100_baseline)
    ->Name("basket_burst_100_baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace velmora::bench

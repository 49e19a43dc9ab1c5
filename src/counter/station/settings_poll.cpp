#include "counter/station/settings_poll.h"

#include <exception>
#include <stdexcept>

#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_answer.h"

namespace velmora::counter {

namespace station_settings_poll {

std::string client_settings_url(std::string base)
{
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + CLIENT_SETTINGS_PATH;
}

template <typename T>
T read_source(const std::function<T()>& source)
{
    return source ? source() : T{};
}

// Rearms the schedule however the cycle ends.
class RearmOnExit {
public:
    explicit RearmOnExit(PeriodicDue& due)
        : due_(due)
    {
    }
    ~RearmOnExit() { due_.rearm(); }
    RearmOnExit(const RearmOnExit&) = delete;
    RearmOnExit& operator=(const RearmOnExit&) = delete;

private:
    PeriodicDue& due_;
};

} // namespace station_settings_poll

std::string lan_servers_payload(const infra::ElectionReport& report)
{
    try {
        if (report.seen.empty()) {
            return {};
        }
        nlohmann::ordered_json seen = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < report.seen.size() && i < LAN_SERVERS_MAX; ++i) {
            seen.push_back(infra::to_json(report.seen[i]));
        }
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["seen"] = std::move(seen);
        payload["chosen"] = report.chosen ? nlohmann::ordered_json(*report.chosen) : nlohmann::ordered_json(nullptr);
        return core::dump_json(payload, {.ensure_ascii = false});
    } catch (...) {
        return {};
    }
}

std::vector<std::pair<std::string, std::string>> settings_poll_query(
    const StationFacts& station, const PollPayloads& payloads)
{
    std::vector<std::pair<std::string, std::string>> query{
        {"num_pharma", station.num_pharma},
        {"num_comptoir", std::to_string(station.num_comptoir)},
        {"app", POLLED_APP},
        {"version", station.velmora_version},
        {"hostname", station.hostname},
        {"lan_servers", payloads.lan_servers},
        {"printing", payloads.printing},
        {"product_resolution", payloads.product_resolution},
    };
    if (payloads.bilan_qr_stale_days) {
        query.emplace_back("bilan_qr_stale_days", std::to_string(*payloads.bilan_qr_stale_days));
    }
    return query;
}

SettingsPoll::SettingsPoll(
    std::shared_ptr<const core::HttpClient> http, const core::Clock& clock, SettingsPollOptions options)
    : http_(std::move(http))
    , options_(std::move(options))
    , due_(clock, options_.interval_seconds, options_.interval_seconds)
{
}

void SettingsPoll::poll_once() const
{
    if (options_.surveiller_qr_bilan) {
        options_.surveiller_qr_bilan();
    }
    try {
        exchange();
    } catch (const std::exception& error) {
        app_log()->debug("[SETTINGS] Poll échoué: {}", core::capped_for_log(error.what()));
    } catch (...) {
        app_log()->debug("[SETTINGS] Poll échoué: {}", "unknown error");
    }
}

void SettingsPoll::exchange() const
{
    using station_settings_poll::read_source;
    if (!http_) {
        throw std::runtime_error("no HTTP client");
    }
    const StationFacts station = read_source(options_.station);
    const PollPayloads payloads{
        .lan_servers = read_source(options_.lan_servers),
        .printing = read_source(options_.printing),
        .product_resolution = read_source(options_.product_resolution),
        .bilan_qr_stale_days = read_source(options_.bilan_qr_stale_days),
    };
    core::HttpRequest request;
    request.url = station_settings_poll::client_settings_url(options_.base_url);
    request.query = settings_poll_query(station, payloads);
    request.connect_timeout_seconds = options_.timeout_seconds;
    request.read_timeout_seconds = options_.timeout_seconds;
    const core::HttpResponse response = http_->send(request);
    if (response.error != core::HttpErrorKind::None) {
        throw std::runtime_error(transport_failure_text(response));
    }
    if (response.status >= 400) {
        return;
    }
    nlohmann::json answer = decode_answer_body(response.body);
    if (!core::truthy(answer)) {
        answer = nlohmann::json::object();
    }
    const SettingsAnswer read = read_settings_answer(answer);
    if (core::truthy(read.settings_notification) && options_.apply_settings) {
        options_.apply_settings(read.settings_notification);
    }
    if (read.upload_logs && options_.upload_local_log) {
        options_.upload_local_log();
    }
    if (read.upload_logs_updater && options_.upload_updater_log) {
        options_.upload_updater_log();
    }
}

bool SettingsPoll::tick()
{
    if (!due_.due()) {
        return false;
    }
    const station_settings_poll::RearmOnExit rearm(due_);
    poll_once();
    return true;
}

double SettingsPoll::seconds_to_next_poll() const
{
    return due_.seconds_left();
}

std::unique_ptr<core::BackgroundLoop> start_settings_poll(
    std::shared_ptr<SettingsPoll> poll, const core::Clock& clock, double tick_seconds)
{
    auto loop = std::make_unique<core::BackgroundLoop>(
        core::BackgroundLoopOptions {
            .name = SETTINGS_POLL_THREAD,
            .interval_seconds = tick_seconds,
            .tick =
                [poll] {
                    if (poll) {
                        poll->tick();
                    }
                },
            // Without anything to drive, the loop only wakes every tick_seconds, never at once.
            .seconds_to_next_due = [poll, tick_seconds] { return poll ? poll->seconds_to_next_poll() : tick_seconds; },
            .logger = app_log(),
        },
        clock);
    loop->start();
    return loop;
}

} // namespace velmora::counter

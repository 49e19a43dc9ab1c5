#include "counter/station/announce.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/values.h"
#include "counter/process/app_log.h"
#include "counter/station/settings_answer.h"

namespace velmora::counter {

namespace station_announce {

// The announcement did not reach the server, or no answer came back: the only case the start line calls
// unreachable.
class Unreachable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string joined_url(std::string base, const char* path)
{
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + path;
}

void start_one_shot(const AnnounceOptions& options, const char* name, const std::function<void()>& job)
{
    if (!job) {
        return;
    }
    if (options.start_one_shot) {
        options.start_one_shot(name, job);
    } else {
        core::run_detached(name, job, {.logger = app_log()});
    }
}

void announce_or_throw(const core::HttpClient& http, const AnnounceOptions& options)
{
    const StationFacts station = options.station ? options.station() : StationFacts{};
    core::HttpRequest request = core::json_text_post(joined_url(options.base_url, LOG_STARTUP_PATH),
        core::dump_json(startup_announcement_body(station), {.ensure_ascii = false}),
        {.connect_seconds = options.timeout_seconds, .read_seconds = options.timeout_seconds});
    // The start waits on the announcement for its time-out at most, even on a server that trickles its answer.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(options.timeout_seconds));
    request.cancelled = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    core::HttpResponse response = http.send(request);
    if (response.error == core::HttpErrorKind::Cancelled) {
        // Cut at the deadline: a time-out like the silent server's.
        response.error = core::HttpErrorKind::Timeout;
        response.error_text = "no complete answer within " + core::py_value_text(nlohmann::json(options.timeout_seconds)) + " s";
    }
    if (response.error != core::HttpErrorKind::None) {
        throw Unreachable(transport_failure_text(response));
    }
    const nlohmann::json answer
        = response.status < 400 ? decode_answer_body(response.body) : nlohmann::json::object();
    const SettingsAnswer read = read_settings_answer(answer);
    const nlohmann::json block
        = core::truthy(read.settings_notification) ? read.settings_notification : nlohmann::json::object();
    if (options.apply_settings) {
        options.apply_settings(block);
    }
    if (read.upload_logs) {
        start_one_shot(options, UPLOAD_LOCAL_LOG_THREAD, options.upload_local_log);
    }
    if (read.upload_logs_updater) {
        start_one_shot(options, UPLOAD_UPDATER_LOG_THREAD, options.upload_updater_log);
    }
}

} // namespace station_announce

nlohmann::ordered_json startup_announcement_body(const StationFacts& station)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["pharmacy_id"] = station.pharmacy_id;
    body["num_pharma"] = station.num_pharma;
    body["num_comptoir"] = station.num_comptoir;
    body["velmora_version"] = station.velmora_version;
    body["lgo"] = ANNOUNCED_LGO;
    body["lgo_version"] = station.lgo_version;
    body["hostname"] = station.hostname;
    return body;
}

bool announce_startup(const core::HttpClient& http, const AnnounceOptions& options)
{
    try {
        station_announce::announce_or_throw(http, options);
        return true;
    } catch (const station_announce::Unreachable& error) {
        app_log()->debug("[STARTUP] API unreachable: {}", core::capped_for_log(error.what()));
    } catch (const std::exception& error) {
        // The server answered: its answer could not be used, or what it asked for could not be done.
        app_log()->debug("[STARTUP] API answered but announcement failed: {}", core::capped_for_log(error.what()));
    } catch (...) {
        app_log()->debug("[STARTUP] API unreachable: {}", "unknown error");
    }
    return false;
}

} // namespace velmora::counter

#include "counter/basket/main_server_reports.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QByteArray>
#include <QUrl>

#include "core/calendar_time.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

std::shared_ptr<spdlog::logger> api_log()
{
    return core::logger(APP_LOGGER_NAME);
}

std::string without_trailing_slashes(std::string_view text)
{
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// One report ready to leave: everything its thread needs, owned by value.
struct Dispatch {
    std::string url{};
    std::string body{};
    double timeout_seconds = REPORT_TIMEOUT_SECONDS;
    // The DEBUG line's beginning on failure, the error text follows.
    std::string error_prefix{};
    // The INFO line once an answer came back, whatever its status; empty: nothing.
    std::string sent_line{};
};

std::string transport_error_text(const core::HttpResponse& response)
{
    std::string text(core::to_string(response.error));
    if (!response.error_text.empty()) {
        text += ": " + response.error_text;
    }
    return text;
}

void post_report(const core::HttpClient& http, const Dispatch& dispatch)
{
    try {
        const core::HttpRequest request = core::json_text_post(
            dispatch.url, dispatch.body, {.connect_seconds = dispatch.timeout_seconds, .read_seconds = dispatch.timeout_seconds});
        const core::HttpResponse response = http.send(request);
        if (response.error != core::HttpErrorKind::None) {
            api_log()->debug("{}{}", dispatch.error_prefix, core::capped_for_log(transport_error_text(response)));
            return;
        }
        if (!dispatch.sent_line.empty()) {
            api_log()->info("{}", dispatch.sent_line);
        }
    } catch (const std::exception& error) {
        api_log()->debug("{}{}", dispatch.error_prefix, core::capped_for_log(error.what()));
    }
}

nlohmann::ordered_json member_or_null(const nlohmann::json& item, const char* key)
{
    return nlohmann::ordered_json(core::member_or_null(item, key));
}

nlohmann::ordered_json reduced(const std::vector<nlohmann::json>& items, std::initializer_list<const char*> keys,
                               const char* what)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        if (!item.is_object()) {
            throw std::invalid_argument(std::string(what) + " is not an object");
        }
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        for (const char* key : keys) {
            entry[key] = member_or_null(item, key);
        }
        list.push_back(std::move(entry));
    }
    return list;
}

void add_station(nlohmann::ordered_json& body, const StationIdentity& station)
{
    body["pharmacy_id"] = nlohmann::ordered_json(station.pharmacy_id);
    body["num_pharma"] = nlohmann::ordered_json(station.num_pharma);
    body["num_comptoir"] = nlohmann::ordered_json(station.num_comptoir);
}

nlohmann::ordered_json as_list(const std::vector<nlohmann::json>& items)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        list.push_back(nlohmann::ordered_json(item));
    }
    return list;
}

} // namespace

ReportRunner detached_report_runner()
{
    return [](std::function<void()> job) { core::run_detached("api-report", std::move(job)); };
}

std::string local_iso_datetime(double wall_seconds)
{
    double whole = std::floor(wall_seconds);
    long long micros = std::llround((wall_seconds - whole) * 1e6);
    if (micros >= 1'000'000) {
        whole += 1.0;
        micros -= 1'000'000;
    }
    const auto seconds = static_cast<std::time_t>(whole);
    const auto calendar = core::local_calendar_time(seconds);
    if (!calendar) {
        return {};
    }
    const std::tm& local = *calendar;
    char text[32] = {};
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string result(text, length);
    if (micros != 0) {
        char fraction[24] = {};
        std::snprintf(fraction, sizeof fraction, ".%06lld", micros);
        result += fraction;
    }
    return result;
}

std::string ordonnance_id_text(const nlohmann::json& ordonnance_id)
{
    return core::py_value_text(ordonnance_id);
}

std::string rating_url(std::string_view base_url, const nlohmann::json& ordonnance_id)
{
    const QByteArray id = QUrl::toPercentEncoding(QString::fromStdString(ordonnance_id_text(ordonnance_id)));
    return without_trailing_slashes(base_url) + RATE_ORDONNANCE_PATH + id.toStdString() + "/";
}

nlohmann::ordered_json rating_body(const nlohmann::json& ordonnance_id, int rating, const StationIdentity& station)
{
    nlohmann::ordered_json body;
    body["ordonnance_id"] = nlohmann::ordered_json(ordonnance_id);
    body["rating"] = rating;
    add_station(body, station);
    return body;
}

nlohmann::ordered_json feedback_body(
    const TicketFeedback& feedback, const StationIdentity& station, const std::string& printed_at)
{
    nlohmann::ordered_json body;
    body["ordonnance_id"] = nlohmann::ordered_json(feedback.ordonnance_id);
    add_station(body, station);
    body["deselected_gratuit"] = nlohmann::ordered_json(feedback.deselected_gratuit);
    body["deselected_payant"]
        = reduced(feedback.deselected_payant, {"contexte", "produit_nom", "produit_cip"}, "a product advice");
    body["deselected_eligibilites"]
        = reduced(feedback.deselected_eligibilites, {"category", "label", "member_label"}, "an eligibility");
    body["printed"] = feedback.printed;
    body["printed_at"] = printed_at;
    return body;
}

nlohmann::ordered_json comments_body(const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments,
                                     bool printed, const StationIdentity& station, const std::string& timestamp)
{
    nlohmann::ordered_json body;
    body["ordonnance_id"] = nlohmann::ordered_json(ordonnance_id);
    add_station(body, station);
    body["comments"] = as_list(comments);
    body["printed"] = printed;
    body["timestamp"] = timestamp;
    return body;
}

nlohmann::ordered_json scanned_codes_body(
    const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& codes, const StationIdentity& station)
{
    nlohmann::ordered_json body;
    body["ordonnance_id"] = nlohmann::ordered_json(ordonnance_id);
    body["codes"] = as_list(codes);
    add_station(body, station);
    return body;
}

MainServerReports::MainServerReports(std::shared_ptr<const core::HttpClient> http, const core::Clock& clock,
                                     MainServerReportsOptions options)
    : http_(std::move(http))
    , clock_(clock)
    , options_(std::move(options))
{
}

StationIdentity MainServerReports::station() const
{
    return options_.station ? options_.station() : StationIdentity{};
}

std::string MainServerReports::url(std::string_view path) const
{
    return without_trailing_slashes(options_.base_url) + std::string(path);
}

namespace {

// Builds the dispatch on the caller's thread and hands its sending to the runner. A failure while building is
// the report's DEBUG line; nothing leaves.
template <typename Build>
void dispatch_report(const std::shared_ptr<const core::HttpClient>& http, const ReportRunner& runner,
                     const std::string& error_prefix, Build&& build)
{
    try {
        Dispatch dispatch = build();
        dispatch.error_prefix = error_prefix;
        auto job = [http, dispatch = std::move(dispatch)] {
            if (http) {
                post_report(*http, dispatch);
            }
        };
        if (runner) {
            runner(std::move(job));
        } else {
            detached_report_runner()(std::move(job));
        }
    } catch (const std::exception& error) {
        api_log()->debug("{}{}", error_prefix, core::capped_for_log(error.what()));
    }
}

} // namespace

void MainServerReports::rate(const nlohmann::json& ordonnance_id, int rating) const
{
    dispatch_report(http_, options_.runner, "[API] RATE error: ", [&] {
        return Dispatch{
            .url = rating_url(options_.base_url, ordonnance_id),
            .body = core::dump_json(rating_body(ordonnance_id, rating, station())),
            .timeout_seconds = options_.rate_timeout_seconds,
        };
    });
}

void MainServerReports::feedback(const TicketFeedback& feedback) const
{
    dispatch_report(http_, options_.runner, "[API] FEEDBACK error: ", [&] {
        return Dispatch{
            .url = url(CONSEIL_FEEDBACK_PATH),
            .body = core::dump_json(feedback_body(feedback, station(), local_iso_datetime(clock_.wall()))),
            .timeout_seconds = options_.report_timeout_seconds,
        };
    });
}

void MainServerReports::conseil_comments(
    const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments, bool printed) const
{
    if (comments.empty()) {
        return;
    }
    dispatch_report(http_, options_.runner, "[API] CONSEIL_COMMENTS error: ", [&] {
        return Dispatch{
            .url = url(CONSEIL_COMMENT_PATH),
            .body = core::dump_json(
                comments_body(ordonnance_id, comments, printed, station(), local_iso_datetime(clock_.wall()))),
            .timeout_seconds = options_.report_timeout_seconds,
            .sent_line = "[API] Sent " + std::to_string(comments.size()) + " conseil comments for ordonnance "
                + ordonnance_id_text(ordonnance_id),
        };
    });
}

void MainServerReports::log_scanned_codes(
    const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& codes) const
{
    dispatch_report(http_, options_.runner, "[API] log-scanned-codes error: ", [&] {
        return Dispatch{
            .url = url(LOG_SCANNED_CODES_ORDONNANCE_PATH),
            .body = core::dump_json(scanned_codes_body(ordonnance_id, codes, station())),
            .timeout_seconds = options_.report_timeout_seconds,
            .sent_line = "[API] Sent " + std::to_string(codes.size()) + " pending codes for ordonnance "
                + ordonnance_id_text(ordonnance_id),
        };
    });
}

} // namespace velmora::counter

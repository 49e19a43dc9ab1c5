#include "rarazuvuv/pharmaml_telecom_loop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <utility>

#include "core/ascii.h"
#include "core/exception_barrier.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/log.h"
#include "core/threads.h"

namespace velmora::rarazuvuv {
namespace pml_loop_impl {

std::optional<std::int64_t> decimal_integer(std::string_view text)
{
    text = core::ascii_trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The kind named in the line of a failed pass.
std::string failure_kind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error&) {
        return "filesystem";
    } catch (const PharmaMLValueError&) {
        return "value";
    } catch (const PharmaMLRequestError& request) {
        return "request " + std::string(core::to_string(request.kind()));
    } catch (const std::exception& other) {
        return core::demangled_type_name(&typeid(other));
    } catch (...) {
        return "unknown";
    }
}

} // namespace pml_loop_impl

PharmaMLRequestError::PharmaMLRequestError(core::HttpErrorKind kind)
    : std::runtime_error("no answer: " + std::string(core::to_string(kind)))
    , kind_(kind)
{
}

std::int64_t counter_number(const nlohmann::json& value)
{
    if (value.is_null()) {
        return 0;
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
    } else if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (std::isfinite(number) && std::fabs(number) < 9.2e18) {
            return static_cast<std::int64_t>(number);
        }
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty()) {
            return 0;
        }
        if (const auto number = pml_loop_impl::decimal_integer(text)) {
            return *number;
        }
    } else if (value.is_array() && value.empty()) {
        return 0;
    }
    throw PharmaMLValueError("counter number is not an integer");
}

std::int64_t pharmacy_number(const std::string& value)
{
    if (const auto number = pml_loop_impl::decimal_integer(value)) {
        return *number;
    }
    throw PharmaMLValueError("pharmacy number is not an integer");
}

bool post_batch(const BatchTarget& target, const std::vector<PharmaMLExchangeRow>& rows, const core::HttpClient& http,
                const std::function<void(const std::string&)>& handle_token_status, spdlog::logger& logger)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["action"] = "counter_rows";
    body["num_pharma"] = pharmacy_number(target.pharmacy);
    body["num_comptoir"] = target.counter;
    body["rows"] = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
        body["rows"].push_back(row.to_json());
    }

    core::HttpRequest request = core::json_text_post(target.base + std::string(API_PATH), core::dump_json_compact(body),
                                                     {UPLOAD_TIMEOUT_SECONDS, UPLOAD_TIMEOUT_SECONDS});
    for (const auto& [name, value] : target.headers.entries()) {
        request.headers.set(name, value);
    }
    request.follow_redirects = false;
    request.cancelled = [stop = target.stop] { return stop.stop_requested(); };
    const core::HttpResponse response = http.send(request);
    if (response.error != core::HttpErrorKind::None) {
        throw PharmaMLRequestError(response.error);
    }

    if (handle_token_status) {
        handle_token_status(response.headers.get("X-Api-Token-Status").value_or(""));
    }
    if (response.status != 200) {
        logger.debug("[PHARMAML] envoi comptoir refusé (HTTP {})", response.status);
        return false;
    }
    core::JsonReadError error;
    const nlohmann::json answer = core::parse_json(response.body, &error);
    if (answer.is_discarded()) {
        throw PharmaMLValueError("answer is not JSON: " + core::json_error_text(error));
    }
    if (!answer.is_object()) {
        return false;
    }
    const auto ok = answer.find("ok");
    return ok != answer.end() && ok->is_boolean() && ok->get<bool>();
}

PharmaMLHarvest::PharmaMLHarvest(std::string base, std::string pharmacy, CounterGetter get_counter, RootGetter get_root,
                                 std::optional<std::string> override, std::shared_ptr<spdlog::logger> logger,
                                 HarvestHooks hooks)
    : _base(std::move(base))
    , _pharmacy(std::move(pharmacy))
    , _get_counter(std::move(get_counter))
    , _get_root(std::move(get_root))
    , _override(std::move(override))
    , _logger(logger ? std::move(logger) : core::logger("velmora"))
    , _hooks(std::move(hooks))
    , _http(_hooks.http ? _hooks.http : std::make_shared<const core::HttpClient>())
    , _clock(_hooks.clock ? _hooks.clock : std::make_shared<const core::SystemClock>())
    , _collector(_hooks.read_log)
{
}

void PharmaMLHarvest::pass(const std::stop_token& stop)
{
    try {
        run_pass(stop);
    } catch (...) {
        _logger->debug("[PHARMAML] lecture comptoir indisponible ({})",
                       pml_loop_impl::failure_kind(std::current_exception()));
    }
}

void PharmaMLHarvest::run_pass(const std::stop_token& stop)
{
    const std::int64_t counter = counter_number(_get_counter ? _get_counter() : nlohmann::json());
    if (counter != _counter) {
        _collector = CounterCollector(_hooks.read_log);
        _counter = counter;
    }
    const core::HttpHeaders headers = _hooks.auth_headers ? _hooks.auth_headers() : core::HttpHeaders{};
    if (headers.empty() || _pharmacy.empty() || counter == 0) {
        return;
    }
    const std::optional<std::string> root = _get_root ? _get_root() : std::nullopt;
    const auto telecom = find_telecom(root, _override, _hooks.search);
    if (!telecom) {
        return;
    }
    const BatchTarget target{
        .base = _base, .pharmacy = _pharmacy, .counter = counter, .headers = headers, .stop = stop};
    const PostRows post = [this, &target](const std::vector<PharmaMLExchangeRow>& rows) {
        return post_batch(target, rows, *_http, _hooks.handle_token_status, *_logger);
    };
    _collector.collect(*telecom, post, static_cast<std::int64_t>(std::floor(_clock->wall())), stop);
}

void run_forever(std::string base, std::string pharmacy, CounterGetter get_counter, RootGetter get_root,
                 std::optional<std::string> override, std::shared_ptr<spdlog::logger> logger, HarvestHooks hooks,
                 std::stop_token stop)
{
    PharmaMLHarvest harvest(std::move(base), std::move(pharmacy), std::move(get_counter), std::move(get_root),
                            std::move(override), std::move(logger), std::move(hooks));
    std::mutex mutex;
    std::condition_variable_any stopped;
    while (!stop.stop_requested()) {
        harvest.pass(stop);
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, stop, std::chrono::duration<double>(INTERVAL), [] { return false; });
    }
}

std::jthread start_pharmaml_telecom(PharmaMLThreadOptions options)
{
    core::ThreadOptions thread_options{.logger = options.logger, .reporter = {}};
    return core::start_thread(
        std::string(PHARMAML_THREAD_NAME),
        [options = std::move(options)](std::stop_token stop) {
            run_forever(options.base, options.pharmacy, options.get_counter, options.get_root, options.override,
                        options.logger, options.hooks, std::move(stop));
        },
        std::move(thread_options));
}

} // namespace velmora::rarazuvuv

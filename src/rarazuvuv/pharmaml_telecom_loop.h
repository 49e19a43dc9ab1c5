#pragma once

// The harvest thread "pharmaml-telecom": a pass at once, then one every 300 s after the end of the previous pass.
// A pass finds RarAzuvuv's TELECOM folder and posts the new or changed exchanges of this counter to the main
// server (POST "/chat/api/pharmaml-stock/history/"). It runs only once the workstation holds its token and the
// station has a pharmacy and a counter number; a change of counter number starts the memory afresh, so the rows
// of the window go again under the new number. Nothing here touches the sale; failures end the pass with a
// debug line and the next pass tries again.
//
// The workstation token, the main server's base address, the pharmacy and counter numbers and the folder
// settings come in as values and functions, so this library needs neither the infrastructure nor the program.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "core/clock.h"
#include "core/http.h"
#include "rarazuvuv/pharmaml_telecom_harvest.h"
#include "rarazuvuv/pharmaml_telecom_search.h"

namespace velmora::rarazuvuv {

inline constexpr std::string_view PHARMAML_THREAD_NAME = "pharmaml-telecom";
// Seconds between the end of one pass and the start of the next.
inline constexpr double INTERVAL = 300.0;
// Path of the upload, appended to the main server's base address.
inline constexpr std::string_view API_PATH = "/chat/api/pharmaml-stock/history/";
// Connect and read time-out of the upload, in seconds.
inline constexpr double UPLOAD_TIMEOUT_SECONDS = 15.0;

// A value that does not read as expected: a counter or pharmacy number that is not an integer, an answer body
// that is not JSON.
class PharmaMLValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The upload got no answer (connection, time-out, TLS, ...).
class PharmaMLRequestError : public std::runtime_error {
public:
    explicit PharmaMLRequestError(core::HttpErrorKind kind);
    core::HttpErrorKind kind() const { return kind_; }

private:
    core::HttpErrorKind kind_;
};

// The counter number as a loose settings value; null, an empty value or zero mean none.
using CounterGetter = std::function<nlohmann::json()>;
// The settings value `wpharma_dir`, read at each pass.
using RootGetter = std::function<std::optional<std::string>()>;

// What the program hands the harvest besides its six values.
struct HarvestHooks {
    // The main server's token headers, never asking for enrolment; empty or an empty map: no pass runs.
    std::function<core::HttpHeaders()> auth_headers{};
    // Receives the answer header X-Api-Token-Status of every upload ("" when absent); may be empty.
    std::function<void(const std::string&)> handle_token_status{};
    // Null: a client of its own.
    std::shared_ptr<const core::HttpClient> http{};
    // Wall time of each pass; null: the system's clock.
    std::shared_ptr<const core::Clock> clock{};
    // How the TELECOM folder is found.
    TelecomSearchHooks search{};
    // Reads one log; empty: detail::_read_log.
    LogReader read_log{};
};

// The integer value of a loose counter number: 0 for null, an empty text, false or an empty list; an integer,
// a float (truncated) or a text of an optional sign and decimal digits (blanks around allowed). Throws
// PharmaMLValueError for anything else.
std::int64_t counter_number(const nlohmann::json& value);
// The integer value of a pharmacy number text; throws PharmaMLValueError when it is not one.
std::int64_t pharmacy_number(const std::string& value);

// Sends one batch: POST base + API_PATH with the headers and the JSON body {"action": "counter_rows",
// "num_pharma", "num_comptoir", "rows"}, 15 s time-outs, no redirect. The token status of the answer goes to
// `handle_token_status` whatever the status. True only for a 200 whose JSON body has `ok` the boolean true; any
// other status logs "[PHARMAML] envoi comptoir refusé (HTTP <status>)" at debug level and gives false. Throws
// PharmaMLRequestError when no answer came and PharmaMLValueError when the pharmacy number or the answer body
// does not read.
struct BatchTarget {
    std::string base{};
    std::string pharmacy{};
    std::int64_t counter = 0;
    core::HttpHeaders headers{};
    // The harvest's stop: it cuts the upload in flight short (PharmaMLRequestError of kind Cancelled).
    std::stop_token stop{};
};
bool post_batch(const BatchTarget& target, const std::vector<PharmaMLExchangeRow>& rows, const core::HttpClient& http,
                const std::function<void(const std::string&)>& handle_token_status, spdlog::logger& logger);

// The harvest's state between passes: the collector of the current counter number.
class PharmaMLHarvest {
public:
    PharmaMLHarvest(std::string base, std::string pharmacy, CounterGetter get_counter, RootGetter get_root,
                    std::optional<std::string> override, std::shared_ptr<spdlog::logger> logger,
                    HarvestHooks hooks = {});

    // One pass. A file-system, value or request failure, or anything else thrown, ends it with the debug line
    // "[PHARMAML] lecture comptoir indisponible (<kind>)". A stop asked during the pass cuts short the upload in
    // flight and starts no further batch.
    void pass(const std::stop_token& stop = {});

private:
    void run_pass(const std::stop_token& stop);

    std::string _base;
    std::string _pharmacy;
    CounterGetter _get_counter;
    RootGetter _get_root;
    std::optional<std::string> _override;
    std::shared_ptr<spdlog::logger> _logger;
    HarvestHooks _hooks;
    std::shared_ptr<const core::HttpClient> _http;
    std::shared_ptr<const core::Clock> _clock;
    CounterCollector _collector;
    std::int64_t _counter = 0;
};

// The loop of the harvest thread: a pass at once, then INTERVAL seconds after the end of each pass, until `stop`
// is requested (a pass in progress ends at once: its upload is cut short and no further batch starts). `logger` null: the "velmora" logger.
void run_forever(std::string base, std::string pharmacy, CounterGetter get_counter, RootGetter get_root,
                 std::optional<std::string> override, std::shared_ptr<spdlog::logger> logger, HarvestHooks hooks = {},
                 std::stop_token stop = {});

struct PharmaMLThreadOptions {
    std::string base{};     // the main server's base address, without a trailing slash
    std::string pharmacy{}; // the station's pharmacy number, read once at start
    CounterGetter get_counter{};
    RootGetter get_root{};
    std::optional<std::string> override{}; // the settings value `pharmaml_telecom_dir`, read once
    std::shared_ptr<spdlog::logger> logger{};
    HarvestHooks hooks{};
};

// Starts run_forever on the named thread "pharmaml-telecom"; destroying the returned thread asks it to stop and
// joins it.
[[nodiscard]] std::jthread start_pharmaml_telecom(PharmaMLThreadOptions options);

} // namespace velmora::rarazuvuv

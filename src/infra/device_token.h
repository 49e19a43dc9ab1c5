#pragma once

// The workstation token of the main server: enrolment, the protected token file and the token state.
//
// The server issues each counter workstation a token (POST "/chat/api/enroll-device/", no pairing secret: the
// server decides from what it knows of the workstation, or from an authorisation window the pharmacy's
// management opens). The workstation keeps it in the data folder, protected by the secret store, and the
// authentication hook of the HTTP client (auth_hook.h) joins it to every call of the main server's API.
//
// Two rules: never blocking (a workstation without token works as before, the server accepting calls without
// token in its "warn" phase; enrolment runs on background threads, never on the path of a sale) and never
// hammering (failed attempts back off: 300, 900, 1800 s after the start of the previous failed attempt, then
// every 3600 s without end; while no attempt can be made the loop wakes every 60 s).
//
// Messages go through the logger "device_token", each beginning "[T03]"; none carries the token. A token is said
// stored only once its file holds it; a write the data folder refuses is said with its cause, the token kept in
// memory for the session.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/http.h"
#include "core/threads.h"
#include "infra/auth_hook.h"
#include "infra/secret_store.h"

namespace velmora::infra {

inline constexpr const char* DEVICE_TOKEN_LOGGER = "device_token";
inline constexpr const char* CONFIG_DIR_NAME = "config";
inline constexpr const char* TOKEN_FILE_NAME = "device_api_token.json";
inline constexpr std::array<double, 5> RETRY_BACKOFFS_S = {60.0, 300.0, 900.0, 1800.0, 3600.0};
inline constexpr double STATUS_THROTTLE_S = 3600.0;
inline constexpr core::HttpTimeouts ENROLL_TIMEOUTS{.connect_seconds = 10.0, .read_seconds = 10.0};
// The longest the holder's end waits for its background threads.
inline constexpr double STOP_WAIT_S = 5.0;

// The token file of a data folder: <data_dir>\config\device_api_token.json.
std::filesystem::path token_file_in(const std::filesystem::path& data_dir);

// What the workstation enrols with (the memory of `start`).
struct EnrolArgs {
    std::string base_api_url;
    // The pharmacy number as the settings hold it (an integer normally), sent unchanged; null when none.
    nlohmann::json num_pharma;
    std::string pharmacy_id;
    long long num_comptoir = 0;
};

// ---- decisions, pure -------------------------------------------------------------------------------------

// The back-off step for a failure count: the table at that index, the last step past its end.
double backoff_step_seconds(int failures);

// Whether an enrolment attempt may start now: always after no failure, else once the wall clock minus the
// start of the last attempt reaches the step of the failure count (a clock set back waits).
bool enrolment_allowed(int failures, std::optional<double> last_attempt, double now);

// Whether a token status may be acted upon now: at most one reaction per STATUS_THROTTLE_S of wall clock since
// the last one (a clock set back waits).
bool status_reaction_allowed(std::optional<double> handled_at, double now);

// Whether the token, and so the enrolment whose answer carries it, may travel to that base URL: https, or
// plain http to a loopback host (the hook's rule, api_origin_of).
bool token_may_travel_to(std::string_view base_api_url);

// The enrolment URL: the base URL without its trailing "/" characters, then "/chat/api/enroll-device/".
std::string enrolment_url(std::string_view base_api_url);

// The enrolment body, keys in this order: num_pharma, pharmacy_id, hostname, num_comptoir.
nlohmann::ordered_json enrolment_body(const EnrolArgs& args, const std::string& hostname);

// The counter number of a loose value: null, "" and 0 give 0; an integer, or a text holding a whole number
// (blanks around it allowed). Throws std::invalid_argument for anything else.
long long counter_number_of(const nlohmann::json& value);

// The token text of the token file's JSON document: `api_token` of an object, empty when absent, null,
// false, 0 or empty; another value as text.
std::string token_field_of(const nlohmann::ordered_json& document);

// The one-line text of the token file for a stored (protected) value: {"api_token": "<value>"}, non-ASCII
// escaped, no line end.
std::string token_file_text(const std::string& stored_value);

// ---- the token holder ------------------------------------------------------------------------------------

// Runs background work under a thread name. The work ends when `stop` is set. The default starts a named
// thread per work that leaves when the work is done; DeviceToken stops the ones still running and waits for
// them, within its stop bound, when it is destroyed. Tests record the work and run it themselves.
using BackgroundStarter = std::function<void(std::string name, std::function<void(const core::Event& stop)> work)>;

struct DeviceTokenOptions {
    // Empty: token_file_in(platform::data_dir()).
    std::filesystem::path token_file{};
    // Null: the system clock.
    std::shared_ptr<const core::Clock> clock{};
    // The name the workstation reports for itself. Empty: the system's host name.
    std::function<std::string()> hostname{};
    // Empty: threads owned by the DeviceToken.
    BackgroundStarter starter{};
    // The longest the destructor waits for the background threads once stopped.
    double stop_wait_seconds = STOP_WAIT_S;
};

class DeviceToken {
public:
    // Shares the HTTP client with its background threads; the hook installed in it is removed by the destructor.
    // Throws std::invalid_argument without a client or a secret store.
    DeviceToken(std::shared_ptr<core::HttpClient> http, std::shared_ptr<const SecretStore> secrets,
                DeviceTokenOptions options = {});
    // Removes the hook, stops the background threads and waits for them at most the stop bound; a thread held up
    // beyond it (a disk, the system's secret store) ends on its own, on what it shares.
    ~DeviceToken();
    DeviceToken(const DeviceToken&) = delete;
    DeviceToken& operator=(const DeviceToken&) = delete;

    // Installs the authentication hook for `base_api_url`, keeps the enrolment arguments and starts the
    // background enrolment "device-enroll". True when this call installed the hook. Returns at once.
    bool start(const EnrolArgs& args);

    // Re-enrols under a new counter number ("device-reenroll"), forgetting the current token. False before
    // `start` or when the number is unchanged. Throws std::invalid_argument for a value that is not a whole
    // number (nothing changes then). Returns at once.
    bool set_num_comptoir(const nlohmann::json& num_comptoir);

    // The token, or "". With `allow_enroll` (and a base URL and pharmacy number) it may enrol on the caller's
    // thread when the back-off allows; without it, it never touches the network.
    std::string get_token(const EnrolArgs& args = {}, bool allow_enroll = true);
    bool has_token();
    // Clears the token state (the status throttle excepted) and deletes the token file; false when the file stays.
    // Either way the forgotten token is never used again by this object: a file that stays is not read again (the
    // next start reads it), and only a token the server gives afterwards is held.
    [[nodiscard]] bool forget_token();

    // One pass of the background enrolment: nothing once the workstation has a token (the loop ends), else
    // the seconds to wait before the next pass.
    std::optional<double> enrolment_pass(const EnrolArgs& args);
    // Passes until a token is held or `stop` is set; true when a token is held.
    bool ensure_enrolled(const EnrolArgs& args, const core::Event& stop);

    // Asks for a per-workstation token in place of a pharmacy-wide one of the former scheme, with the
    // arguments of `start`; the old token stays unless a new one comes. True when it was replaced.
    bool renew_token();

    // One enrolment call: the token received, or "".
    std::string enroll(const EnrolArgs& args) const;

    std::string read_token_file() const;
    bool write_token_file(const std::string& token) const;

    // {X-Api-Token: token} when a token is held (see get_token), else the empty set. Never throws.
    core::HttpHeaders auth_headers(const EnrolArgs& args = {}, bool allow_enroll = true);
    // Reacts to the value of X-Api-Token-Status: "unknown" forgets the token and enrols again
    // ("device-token-status"), "revoked" forgets it, "legacy" asks for a per-workstation token
    // ("device-token-status"). True when it reacted; false for another value or within the throttle.
    bool handle_token_status(std::string_view status);

    // Installs the hook (once per object): false when already installed or when the base URL gives no
    // origin the token may go to.
    bool install_auth_hook(std::string_view base_api_url);

    std::optional<EnrolArgs> start_args() const;
    int failures() const;
    // Background threads of this object still running.
    std::size_t background_threads() const;

private:
    class Holder;

    const std::shared_ptr<Holder> holder_;
};

} // namespace velmora::infra

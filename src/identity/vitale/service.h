#pragma once

// The card identity service: lets a Vitale card read at the counter confirm, for the current sale, the identity that
// the OCR of the patient panel produced. Off unless the workstation switches it on (VELMORA_VITALE exactly "1").
// When on, it starts one card worker (this program run with "--vitale-worker") and supervises it from the
// background threads "vitale-supervisor" and "vitale-pipe", so nothing the card reader does can block the
// monitoring loop. Whatever goes wrong, it falls back to the OCR identity for the rest of the run: it never starts
// a second worker. It writes no log line; identity values never leave memory.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "identity/vitale/identity.h"
#include "platform/child_process.h"
#include "platform/folders.h"

namespace velmora::identity::vitale {

namespace detail {
struct ServiceState;
} // namespace detail

// Longest line accepted from the worker, line ending included.
inline constexpr std::size_t MAX_LINE = 16384;
// How long the worker may take to exit once its standard input is closed.
inline constexpr double SHUTDOWN_GRACE = 1.5;
// Lines read from the worker and not yet interpreted.
inline constexpr std::size_t LINE_QUEUE_CAPACITY = 8;
// The supervisor looks at its stop event at least this often.
inline constexpr double QUEUE_WAIT_STEP = 0.1;
// How long stop() waits for the supervisor.
inline constexpr double STOP_WAIT = SHUTDOWN_GRACE + 0.25;
// Longest silence accepted from the worker, before its first line and between two lines.
inline constexpr double DEFAULT_SILENCE_LIMIT = 3.0;
// The environment variable that switches the service on, and the one value that does.
inline constexpr std::string_view ENABLE_VARIABLE = "VELMORA_VITALE";

enum class ServiceStatus {
    off,              // built disabled
    pending,          // built enabled, until the worker's handshake is accepted
    ready,            // handshake accepted: resolve consults the card
    sdk_missing,      // the worker reported "unavailable" with code "sdk_missing"
    reader_error,     // the worker reported "unavailable" with another code or none
    timeout,          // no line arrived within the silence limit
    worker_stopped,   // the worker's output ended, or carried an over-long or unterminated line
    worker_error,     // launch failed, a line was malformed or unexpected, or the card data were invalid
    identity_error,   // the arbiter failed inside resolve
    shutdown_timeout, // the worker still ran SHUTDOWN_GRACE after its standard input was closed
    stopped,          // stop() was called
};

// The status as the system names it: "off", "pending", "ready", "sdk_missing", ...
std::string_view status_text(ServiceStatus status);

// What the service needs of the identity arbiter. The service calls card and removed from its supervisor thread and
// end_sale and resolve from any thread: an implementation serialises them itself.
class CardArbiter {
public:
    virtual ~CardArbiter() = default;
    // Offers the people of one card event; throws on an invalid generation or people.
    virtual void card(const nlohmann::json& generation, const std::vector<Person>& people) = 0;
    virtual void removed(long long generation) = 0;
    virtual void end_sale() = 0;
    virtual std::optional<OcrIdentity> resolve(const std::optional<OcrIdentity>& ocr, bool active) = 0;
};

// The arbiter of the card identities, behind the service's interface.
std::shared_ptr<CardArbiter> make_card_arbiter(std::shared_ptr<IdentityArbiter> arbiter);

struct IdentityServiceOptions {
    // Nothing: enabled exactly when VELMORA_VITALE equals "1".
    std::optional<bool> enabled{};
    // A new IdentityArbiter with its defaults when empty.
    std::shared_ptr<CardArbiter> arbiter{};
    // Program and arguments of the worker; worker_command() when empty.
    std::vector<std::string> command{};
    // Longest silence accepted from the worker, in seconds.
    double timeout = DEFAULT_SILENCE_LIMIT;
    // Starts the worker; platform::start_child_process when empty.
    platform::ChildProcessStarter start_process{};
    // Monotonic time of the silence limit and the shutdown grace; the system's clock when empty.
    std::shared_ptr<const core::Clock> clock{};
    // Where VELMORA_VITALE is read; the process environment when empty.
    platform::EnvironmentLookup environment{};
};

// True exactly when the variable holds "1" (absent counts as "0"; "true", " 1" or "yes" do not enable).
bool enabled_by_environment(const platform::EnvironmentLookup& environment);

// The worker's command line: this program's executable followed by "--vitale-worker".
std::vector<std::string> worker_command();

// One per process. start() and stop() come from the main thread, resolve() and end_sale() from any thread.
class IdentityService {
public:
    explicit IdentityService(IdentityServiceOptions options = {});
    // Sets the stop event; a supervisor still shutting its worker down finishes on its own.
    ~IdentityService();

    IdentityService(const IdentityService&) = delete;
    IdentityService& operator=(const IdentityService&) = delete;

    bool enabled() const;
    ServiceStatus status() const;

    // Starts the supervisor once, when enabled; any later call does nothing, also after supervision has ended.
    void start();

    // Sets the stop event and the status "stopped", ends the sale, and waits at most STOP_WAIT for the
    // supervisor, which closes the worker's standard input.
    void stop();

    // Ends the card confirmation of the sale, whatever the status.
    void end_sale();

    // The OCR record itself unless the service is enabled and ready; otherwise the arbiter's answer. When the
    // arbiter fails: status "identity_error", the sale ended, the worker shut down, and the OCR record returned.
    std::optional<OcrIdentity> resolve(const std::optional<OcrIdentity>& ocr, bool active);

    // Waits at most timeout_seconds until the status is the one wanted; true when it is.
    bool wait_for_status(ServiceStatus wanted, double timeout_seconds) const;

    // Waits at most timeout_seconds until supervision has ended (worker shut down); true when it has.
    bool wait_until_finished(double timeout_seconds) const;

private:
    std::shared_ptr<detail::ServiceState> state_;
    std::jthread supervisor_;
};

} // namespace velmora::identity::vitale

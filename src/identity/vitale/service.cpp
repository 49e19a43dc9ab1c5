#include "identity/vitale/service.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/json_read.h"
#include "core/threads.h"
#include "identity/vitale/worker.h"
#include "identity/vitale/worker_line.h"

namespace velmora::identity::vitale {
namespace {

bool is_live(ServiceStatus status)
{
    return status == ServiceStatus::pending || status == ServiceStatus::ready;
}

} // namespace

namespace detail {

// The status, read and written whole from several threads, with a wait for a given value.
class StatusCell {
public:
    explicit StatusCell(ServiceStatus initial) : status_(initial) {}

    ServiceStatus get() const
    {
        const std::lock_guard lock(mutex_);
        return status_;
    }

    void set(ServiceStatus status)
    {
        {
            const std::lock_guard lock(mutex_);
            status_ = status;
        }
        changed_.notify_all();
    }

    // Sets the status only while supervision is live ("pending" or "ready"): a final status, "stopped" or
    // "identity_error" set meanwhile by another thread, stays.
    void set_if_live(ServiceStatus status)
    {
        {
            const std::lock_guard lock(mutex_);
            if (!is_live(status_)) {
                return;
            }
            status_ = status;
        }
        changed_.notify_all();
    }

    bool wait_for(ServiceStatus wanted, double timeout_seconds) const
    {
        std::unique_lock lock(mutex_);
        const auto limit = std::chrono::duration<double>(std::clamp(timeout_seconds, 0.0, 86'400.0));
        return changed_.wait_for(lock, limit, [&]() { return status_ == wanted; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    ServiceStatus status_;
};

} // namespace detail

namespace {

using detail::StatusCell;

// One item of the line queue: a line of the worker (line ending included) or the end marker.
struct QueuedLine {
    bool end = false;
    std::string bytes{};
};

// The only channel from the pipe thread to the supervisor: filled without waiting, emptied with a bounded wait.
class LineQueue {
public:
    bool try_put(QueuedLine item)
    {
        {
            const std::lock_guard lock(mutex_);
            if (items_.size() >= LINE_QUEUE_CAPACITY) {
                return false;
            }
            items_.push_back(std::move(item));
        }
        arrived_.notify_one();
        return true;
    }

    std::optional<QueuedLine> take(double timeout_seconds)
    {
        std::unique_lock lock(mutex_);
        const auto limit = std::chrono::duration<double>(std::clamp(timeout_seconds, 0.0, QUEUE_WAIT_STEP));
        if (!arrived_.wait_for(lock, limit, [&]() { return !items_.empty(); })) {
            return std::nullopt;
        }
        QueuedLine item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<QueuedLine> items_;
};

class IdentityArbiterAdapter final : public CardArbiter {
public:
    explicit IdentityArbiterAdapter(std::shared_ptr<IdentityArbiter> arbiter) : arbiter_(std::move(arbiter)) {}

    void card(const nlohmann::json& generation, const std::vector<Person>& people) override
    {
        arbiter_->card(generation, people);
    }
    void removed(long long generation) override { arbiter_->removed(generation); }
    void end_sale() override { arbiter_->end_sale(); }
    std::optional<OcrIdentity> resolve(const std::optional<OcrIdentity>& ocr, bool active) override
    {
        return arbiter_->resolve(ocr, active);
    }

private:
    std::shared_ptr<IdentityArbiter> arbiter_;
};

void end_sale_quietly(CardArbiter& arbiter)
{
    try {
        arbiter.end_sale();
    } catch (...) {
    }
}

} // namespace

std::string_view status_text(ServiceStatus status)
{
    switch (status) {
    case ServiceStatus::off: return "off";
    case ServiceStatus::pending: return "pending";
    case ServiceStatus::ready: return "ready";
    case ServiceStatus::sdk_missing: return "sdk_missing";
    case ServiceStatus::reader_error: return "reader_error";
    case ServiceStatus::timeout: return "timeout";
    case ServiceStatus::worker_stopped: return "worker_stopped";
    case ServiceStatus::worker_error: return "worker_error";
    case ServiceStatus::identity_error: return "identity_error";
    case ServiceStatus::shutdown_timeout: return "shutdown_timeout";
    case ServiceStatus::stopped: return "stopped";
    }
    return "worker_error";
}

std::shared_ptr<CardArbiter> make_card_arbiter(std::shared_ptr<IdentityArbiter> arbiter)
{
    return std::make_shared<IdentityArbiterAdapter>(std::move(arbiter));
}

bool enabled_by_environment(const platform::EnvironmentLookup& environment)
{
    const auto value = environment ? environment(std::string(ENABLE_VARIABLE)) : std::nullopt;
    return value.value_or("0") == "1";
}

std::vector<std::string> worker_command()
{
    return {platform::current_executable_path(), std::string(WORKER_ARGUMENT)};
}

namespace detail {

// Everything the supervisor and pipe threads touch, shared with the service so that neither thread outlives what
// it uses.
struct ServiceState {
    bool enabled = false;
    std::shared_ptr<CardArbiter> arbiter;
    std::vector<std::string> command;
    double timeout = DEFAULT_SILENCE_LIMIT;
    platform::ChildProcessStarter start_process;
    std::shared_ptr<const core::Clock> clock;

    StatusCell status{ServiceStatus::off};
    core::Event stop;
    core::Event finished;
    std::atomic<bool> started{false};
};

} // namespace detail

namespace {

using detail::ServiceState;

// The "vitale-pipe" thread: reads the worker's lines into the queue until the end of its output, an over-long or
// unterminated line (end marker), an error or a full queue (no end marker), or the stop event.
void read_worker_lines(const std::shared_ptr<platform::ChildProcess>& process, LineQueue& queue,
                       const core::Event& stop)
{
    while (true) {
        platform::LineRead read = process->read_line(MAX_LINE + 1, QUEUE_WAIT_STEP);
        if (read.outcome == platform::ReadOutcome::timeout) {
            if (stop.is_set()) {
                break;
            }
            continue;
        }
        if (read.outcome == platform::ReadOutcome::error) {
            break;
        }
        if (read.outcome != platform::ReadOutcome::line || read.bytes.size() > MAX_LINE) {
            queue.try_put({.end = true, .bytes = {}});
            break;
        }
        if (stop.is_set() || !queue.try_put({.end = false, .bytes = std::move(read.bytes)})) {
            break;
        }
    }
    process->close_stdout();
}

// Applies one interpreted line; returns false when supervision ends with it.
bool apply_line(ServiceState& state, const LineMeaning& meaning)
{
    if (const auto* unavailable = std::get_if<Unavailable>(&meaning)) {
        state.status.set_if_live(unavailable->status);
        return false;
    }
    if (std::holds_alternative<Handshake>(meaning)) {
        state.status.set_if_live(ServiceStatus::ready);
    } else if (const auto* card = std::get_if<CardEvent>(&meaning)) {
        state.arbiter->card(card->generation, card->people);
    } else if (const auto* removed = std::get_if<RemovedEvent>(&meaning)) {
        state.arbiter->removed(removed->generation);
    }
    return true;
}

// Interprets the worker's lines until a final status, the silence limit or the stop event.
void follow_worker(ServiceState& state, LineQueue& queue)
{
    const core::Clock& clock = *state.clock;
    double last_line = clock.monotonic();
    bool handshake_done = false;
    while (!state.stop.is_set()) {
        const double remaining = state.timeout - core::elapsed_seconds(last_line, clock.monotonic());
        if (remaining <= 0.0) {
            state.status.set_if_live(ServiceStatus::timeout);
            return;
        }
        std::optional<QueuedLine> item = queue.take(std::min(remaining, QUEUE_WAIT_STEP));
        if (!item) {
            continue;
        }
        if (state.stop.is_set()) {
            return;
        }
        last_line = clock.monotonic();
        if (item->end) {
            state.status.set_if_live(ServiceStatus::worker_stopped);
            return;
        }
        const LineMeaning meaning = interpret_line(item->bytes, handshake_done);
        handshake_done = true;
        if (!apply_line(state, meaning)) {
            return;
        }
    }
}

// Closes the worker's standard input and gives it SHUTDOWN_GRACE to exit; it is never killed.
void shut_worker_down(ServiceState& state, platform::ChildProcess& process)
{
    process.close_stdin();
    const core::Clock& clock = *state.clock;
    const double since = clock.monotonic();
    while (!process.wait_for_exit(QUEUE_WAIT_STEP)) {
        if (core::elapsed_seconds(since, clock.monotonic()) >= SHUTDOWN_GRACE) {
            state.status.set(ServiceStatus::shutdown_timeout);
            return;
        }
    }
}

void supervise(const std::shared_ptr<ServiceState>& state)
{
    std::shared_ptr<platform::ChildProcess> process;
    const auto queue = std::make_shared<LineQueue>();
    std::jthread pipe;
    try {
        if (!state->stop.is_set()) {
            const std::vector<std::string> command = state->command.empty() ? worker_command() : state->command;
            if (command.empty() || command.front().empty()) {
                throw ProtocolFault("no_worker_command");
            }
            platform::ChildStart launch = state->start_process(platform::ChildProcessOptions{
                .program = command.front(),
                .arguments = std::vector<std::string>(command.begin() + 1, command.end()),
                .environment = {},
                .working_directory = {},
                .lowered_priority = true,
            });
            if (!launch.process) {
                throw ProtocolFault("launch_failed");
            }
            process = std::move(launch.process);
            pipe = core::start_thread("vitale-pipe", [process, queue, state](std::stop_token) {
                read_worker_lines(process, *queue, state->stop);
            });
            if (!pipe.joinable()) {
                throw ProtocolFault("pipe_thread");
            }
            follow_worker(*state, *queue);
        }
    } catch (...) {
        state->status.set_if_live(ServiceStatus::worker_error);
    }
    state->stop.set();
    end_sale_quietly(*state->arbiter);
    if (process) {
        shut_worker_down(*state, *process);
    }
    if (pipe.joinable()) {
        pipe.join();
    }
    state->finished.set();
}

} // namespace

IdentityService::IdentityService(IdentityServiceOptions options) : state_(std::make_shared<ServiceState>())
{
    const platform::EnvironmentLookup environment =
        options.environment ? options.environment : platform::process_environment();
    state_->enabled = options.enabled.value_or(enabled_by_environment(environment));
    state_->arbiter = options.arbiter ? options.arbiter : make_card_arbiter(std::make_shared<IdentityArbiter>());
    state_->command = std::move(options.command);
    state_->timeout = options.timeout;
    state_->start_process = options.start_process ? options.start_process
                                                   : platform::ChildProcessStarter(platform::start_child_process);
    state_->clock = options.clock ? options.clock : std::make_shared<core::SystemClock>();
    state_->status.set(state_->enabled ? ServiceStatus::pending : ServiceStatus::off);
}

IdentityService::~IdentityService()
{
    state_->stop.set();
    if (supervisor_.joinable()) {
        // The supervisor owns what it touches: one still waiting for its worker finishes on its own.
        if (state_->finished.is_set()) {
            supervisor_.join();
        } else {
            supervisor_.detach();
        }
    }
}

bool IdentityService::enabled() const
{
    return state_->enabled;
}

ServiceStatus IdentityService::status() const
{
    return state_->status.get();
}

void IdentityService::start()
{
    if (!state_->enabled || state_->started.exchange(true)) {
        return;
    }
    supervisor_ = core::start_thread("vitale-supervisor", [state = state_](std::stop_token) { supervise(state); });
    if (!supervisor_.joinable()) {
        state_->status.set_if_live(ServiceStatus::worker_error);
        state_->stop.set();
        state_->finished.set();
    }
}

void IdentityService::stop()
{
    state_->stop.set();
    state_->status.set(ServiceStatus::stopped);
    end_sale_quietly(*state_->arbiter);
    if (supervisor_.joinable() && state_->finished.wait(STOP_WAIT)) {
        supervisor_.join();
    }
}

void IdentityService::end_sale()
{
    end_sale_quietly(*state_->arbiter);
}

std::optional<OcrIdentity> IdentityService::resolve(const std::optional<OcrIdentity>& ocr, bool active)
{
    if (!state_->enabled || state_->status.get() != ServiceStatus::ready) {
        return ocr;
    }
    try {
        return state_->arbiter->resolve(ocr, active);
    } catch (...) {
        state_->status.set(ServiceStatus::identity_error);
        end_sale_quietly(*state_->arbiter);
        state_->stop.set();
        return ocr;
    }
}

bool IdentityService::wait_for_status(ServiceStatus wanted, double timeout_seconds) const
{
    return state_->status.wait_for(wanted, timeout_seconds);
}

bool IdentityService::wait_until_finished(double timeout_seconds) const
{
    return state_->finished.wait(timeout_seconds);
}

} // namespace velmora::identity::vitale

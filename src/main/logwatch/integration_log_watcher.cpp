#include "main/logwatch/integration_log_watcher.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

#include "core/log.h"
#include "core/threads.h"
#include "core/values.h"
#include "main/process/app_log.h"
#include "main/logwatch/file_tailer.h"

namespace velmora::counter {
namespace {

constexpr const char* THREAD_NAME = "operator_watcher";

std::string log_text(const std::optional<nlohmann::json>& value)
{
    return value ? core::py_value_text(*value) : core::py_none();
}

bool is_logout_code(const std::optional<nlohmann::json>& code)
{
    return code && code->is_string() && code->get<std::string>() == OPERATOR_LOGOUT_CODE;
}


} // namespace

void process_operator_line(const std::string& line, CurrentOperatorHolder& current_operator)
{
    const auto event = parse_operator_from_line(line);
    if (!event) {
        return;
    }
    const auto* login = std::get_if<OperatorLogin>(&*event);
    if (login == nullptr || is_logout_code(login->code)) {
        current_operator.set_current_operator(std::nullopt, std::nullopt);
        core::logger(APP_LOGGER_NAME)->info("[OPERATOR] Disconnected (setOperator null)");
        return;
    }
    current_operator.set_current_operator(login->code, login->wpl_id);
    core::logger(APP_LOGGER_NAME)
        ->info("[OPERATOR] Changed: code={} wpl={}", log_text(login->code), log_text(login->wpl_id));
}

// What the watcher thread and the folder watcher's callback share; the thread owns it with the object.
struct IntegrationLogWatcher::State {
    State(std::filesystem::path log_path, std::shared_ptr<CurrentOperatorHolder> holder,
          IntegrationLogWatcherOptions watcher_options)
        : path(std::move(log_path))
        , current_operator(std::move(holder))
        , options(std::move(watcher_options))
        , tailer(path)
    {
    }

    void process_line(const std::string& line) const { process_operator_line(line, *current_operator); }

    // One batch of the loop; returns the pause before the next one.
    double poll_once()
    {
        try {
            tailer.read_and_handle([this](const std::string& line) { process_line(line); });
            return OPERATOR_POLL_SECONDS;
        } catch (...) {
            core::logger(APP_LOGGER_NAME)->debug("[OPERATOR] Watcher error: {}", exception_text(std::current_exception()));
            return OPERATOR_ERROR_PAUSE_SECONDS;
        }
    }

    void pause(double seconds) const
    {
        if (options.pause) {
            options.pause(seconds);
        } else {
            poller.pause(seconds);
        }
    }

    void run()
    {
        core::logger(APP_LOGGER_NAME)->info("[OPERATOR] Watcher started: {}", path.string());
        while (!poller.stop_requested()) {
            pause(poll_once());
        }
    }

    const std::filesystem::path path;
    const std::shared_ptr<CurrentOperatorHolder> current_operator;
    const IntegrationLogWatcherOptions options;
    SharedTailer tailer;
    DetachedPoller poller;
};

IntegrationLogWatcher::IntegrationLogWatcher(std::filesystem::path path,
                                             std::shared_ptr<CurrentOperatorHolder> current_operator,
                                             IntegrationLogWatcherOptions options)
{
    if (!current_operator) {
        throw std::invalid_argument("integration log watcher: no operator holder");
    }
    state_ = std::make_shared<State>(std::move(path), std::move(current_operator), std::move(options));
}

void IntegrationLogWatcher::start()
{
    state_->poller.start(THREAD_NAME, [state = state_] { state->run(); });
}

void IntegrationLogWatcher::stop()
{
    state_->poller.stop();
}

bool IntegrationLogWatcher::wait_stopped(double timeout_seconds) const
{
    return state_->poller.wait_stopped(timeout_seconds);
}

const std::filesystem::path& IntegrationLogWatcher::path() const
{
    return state_->path;
}

IntegrationLogWatchdogHandler::IntegrationLogWatchdogHandler(const IntegrationLogWatcher& watcher)
    : watcher_(watcher.state_)
    , path_(std::filesystem::absolute(watcher_->path))
{
}

void IntegrationLogWatchdogHandler::on_modified(const platform::FolderEvent& event)
{
    const auto& state = *watcher_;
    handle_followed_log_event(watcher_->tailer, path_, event, false,
                              [&state](const std::string& line) { state.process_line(line); });
}

void IntegrationLogWatchdogHandler::on_created(const platform::FolderEvent& event)
{
    const auto& state = *watcher_;
    handle_followed_log_event(watcher_->tailer, path_, event, true,
                              [&state](const std::string& line) { state.process_line(line); });
}

} // namespace velmora::counter

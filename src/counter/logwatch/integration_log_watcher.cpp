#include "counter/logwatch/integration_log_watcher.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {
namespace {

constexpr const char* THREAD_NAME = "operator_watcher";

bool is_logout_code(const std::optional<nlohmann::json>& code)
{
    return code && code->is_string() && code->get<std::string>() == OPERATOR_LOGOUT_CODE;
}

// The watcher's shell: its line handler holds the operator holder, which `holder` must not leave empty.
LogWatcherShell operator_shell(std::filesystem::path path, std::shared_ptr<CurrentOperatorHolder> holder,
                               IntegrationLogWatcherOptions options)
{
    if (!holder) {
        throw std::invalid_argument("integration log watcher: no operator holder");
    }
    return LogWatcherShell(
        std::move(path),
        [holder = std::move(holder)](const std::string& line) { process_operator_line(line, *holder); },
        {.thread_name = THREAD_NAME,
         .poll_seconds = OPERATOR_POLL_SECONDS,
         .error_pause_seconds = OPERATOR_ERROR_PAUSE_SECONDS,
         .started_line = "[OPERATOR] Watcher started: ",
         .error_line = "[OPERATOR] Watcher error: ",
         .pause = std::move(options.pause)});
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
        ->info("[OPERATOR] Changed: code={} wpl={}", core::capped_for_log(core::py_optional_value_text(login->code)),
               core::capped_for_log(core::py_optional_value_text(login->wpl_id)));
}

IntegrationLogWatcher::IntegrationLogWatcher(std::filesystem::path path,
                                             std::shared_ptr<CurrentOperatorHolder> current_operator,
                                             IntegrationLogWatcherOptions options)
    : LogWatcherShell(operator_shell(std::move(path), std::move(current_operator), std::move(options)))
{
}

IntegrationLogWatchdogHandler::IntegrationLogWatchdogHandler(const IntegrationLogWatcher& watcher)
    : FollowedLogEventHandler(watcher)
{
}

} // namespace velmora::counter

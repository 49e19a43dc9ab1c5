#pragma once

// Keeps the current operator up to date from RarAzuvuv's integration log "integration.log" while the program
// runs. The watcher thread reads the lines written after it was built, every 0.8 s, and applies every
// "setOperator" command: a login stores the operator's code and user id, a logout clears both. The folder
// watcher's callback applies them as soon as RarAzuvuv writes, and reads a re-created log from its first line.
// The operator at start-up comes from seeding (CurrentOperatorHolder::init_operator_from_log), not from here.
//
// The thread and the folder watcher's callback are the shell every log watcher shares (log_watcher_shell.h): like
// the scan log's thread, the watcher thread is never joined and does not hold the process open.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "counter/logwatch/log_watcher_shell.h"
#include "counter/model/current_operator.h"

namespace velmora::counter {

inline constexpr double OPERATOR_POLL_SECONDS = 0.8;
inline constexpr double OPERATOR_ERROR_PAUSE_SECONDS = 2.0;
// The code that RarAzuvuv's logout carries in place of an operator's code.
inline constexpr std::string_view OPERATOR_LOGOUT_CODE = "__null__";

struct IntegrationLogWatcherOptions {
    // Empty: the pause waits on the stop event.
    PollPause pause{};
};

// start(), stop(), wait_stopped() and path() are the shell's.
class IntegrationLogWatcher : public LogWatcherShell {
public:
    // Builds the thread (not started) and its tailer, which skips what the log already holds.
    IntegrationLogWatcher(std::filesystem::path path, std::shared_ptr<CurrentOperatorHolder> current_operator,
                          IntegrationLogWatcherOptions options = {});
    IntegrationLogWatcher(const IntegrationLogWatcher&) = delete;
    IntegrationLogWatcher& operator=(const IntegrationLogWatcher&) = delete;
};

// Applies one integration-log line to the current operator: a login (every time, even for the operator already
// stored) sets the code and user id and logs "[OPERATOR] Changed: ..."; a logout, or a login whose code is the
// text "__null__", clears both and logs "[OPERATOR] Disconnected (setOperator null)"; any other line changes
// nothing, silently.
void process_operator_line(const std::string& line, CurrentOperatorHolder& current_operator);

// The folder watcher's callback for the integration log's folder, as for the scan log.
class IntegrationLogWatchdogHandler final : public FollowedLogEventHandler {
public:
    explicit IntegrationLogWatchdogHandler(const IntegrationLogWatcher& watcher);
};

} // namespace velmora::counter

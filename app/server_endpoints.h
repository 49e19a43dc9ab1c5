#pragma once
// The servers the counter talks to and the start of the workstation's authentication towards the main server.
#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "infra/device_token.h"
#include "counter/station/endpoints.h"
#include "platform/folders.h"

namespace velmora::app {

// The two base addresses: the environment's VELMORA_BASE_API_URL and VELMORA_HDS_API_URL when set and not
// empty, else the production servers.
counter::Endpoints endpoints_from_environment(const platform::EnvironmentLookup& environment);

inline constexpr const char* AUTH_UNAVAILABLE_LINE
    = "[T03] authentification du poste indisponible ({}) \u2014 appels non authentifi\u00e9s (accept\u00e9 en phase warn)";

// The entry point's own logger: it writes to the standard error only (the message alone, from warnings up),
// never through the shared sink, so its lines stay out of the application log's file; its one handler redacts
// and cuts each record as the log's handlers do (infra::make_redacting_sink).
std::shared_ptr<spdlog::logger> main_module_log();

// Runs the start of the workstation authentication (the token holder's `start`: hook on the main server's calls,
// background enrolment). Any failure is one error line on `log` and the start goes on with unauthenticated calls.
// Answers whether it started. The program passes main_module_log().
bool start_workstation_auth(const std::function<void()>& start, spdlog::logger& log);

} // namespace velmora::app

#pragma once

// The main server's routes of the crash reports, the log uploads and the installation report, installed on a
// FakeServer: each answers 200 {"ok": true} until a test scripts it otherwise through the server.

#include <string>
#include <vector>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* DESKTOP_ERROR_ROUTE = "/chat/api/desktop-error-report/";
inline constexpr const char* DESKTOP_RUN_REPORT_ROUTE = "/chat/api/desktop-run-report/";
inline constexpr const char* DESKTOP_LOGS_UPLOAD_ROUTE = "/chat/api/upload-desktop-logs/";

void install_main_reports_routes(FakeServer& server);

// The POST requests received on one of the routes, in order.
std::vector<RecordedRequest> posts_to(const FakeServer& server, const std::string& route);

} // namespace velmora::fakes

#include "fakes/fake_main_reports.h"

namespace velmora::fakes {

void install_main_reports_routes(FakeServer& server)
{
    for (const char* route : {DESKTOP_ERROR_ROUTE, DESKTOP_RUN_REPORT_ROUTE, DESKTOP_LOGS_UPLOAD_ROUTE}) {
        server.answer_json("POST", route, {{"ok", true}});
    }
}

std::vector<RecordedRequest> posts_to(const FakeServer& server, const std::string& route)
{
    return server.requests_to("POST", route);
}

} // namespace velmora::fakes

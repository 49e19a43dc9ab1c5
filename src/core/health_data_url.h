#pragma once

// The one rule for the base address of a health-data service (the health-data server, the renewal service):
// patient data travels over https only, except to a server on this machine's loopback.

#include <string_view>

namespace velmora::core {

// True for an https URL, or an http URL whose host is 127.0.0.1, localhost or ::1 (any letter case).
bool hds_url_allowed(std::string_view url);

} // namespace velmora::core

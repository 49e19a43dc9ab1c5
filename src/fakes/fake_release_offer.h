#pragma once

// The main server's side of an update, installed on a FakeServer: the updater's question
// (GET /chat/api/check-update/, any query) answered with a newer release of an application, and that release's
// package served under /releases/. The package is a stand-in that no publisher signed: an updater that checks
// signatures must refuse it.

#include <string>

#include "fakes/fake_server.h"

namespace velmora::fakes {

inline constexpr const char* CHECK_UPDATE_ROUTE = "/chat/api/check-update/";
inline constexpr const char* RELEASES_PATH = "/releases/";

// "Velmora_<app>_<version>.msi".
std::string release_package_name(const std::string& app, const std::string& version);
// The unsigned package's bytes.
std::string unsigned_release_package(const std::string& version);

// Offers `version` of `app` on `server` and serves its unsigned package there.
void offer_release(FakeServer& server, const std::string& app, const std::string& version);

} // namespace velmora::fakes

#pragma once

// One run of the updater: command line, log, station identity and installed version, one update cycle, the
// check of its scheduled task, and the exit status (0 "up-to-date", "installed", "no-version"; 1 any other
// result or an error that escapes; 2 a refused command line). With --self-test, the two TLS connections an
// update needs are tried instead, and nothing is installed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "updater/update_cycle.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

inline constexpr double SELF_TEST_READ_TIMEOUT_SECONDS = 30.0;

struct SelfTestHooks {
    // Empty members are the real ones: http_get_json, urlopen_trusted, ca_bundle_path.
    HttpGet http_get{};
    UrlOpener opener{};
    BundleFinder bundle_finder{};
};

// 0 when the main server answers and the download address (if any) gives its first byte, else 1. Throws
// std::invalid_argument for an answer that is neither nothing nor an object.
int tls_self_test(std::string_view app, std::string_view server, const std::optional<std::string>& current_version,
                  const std::optional<std::string>& num_pharma = std::nullopt,
                  std::optional<unsigned long long> num_comptoir = std::nullopt, const SelfTestHooks& hooks = {});

// 0 when a cycle result leaves the workstation as it should be, else 1.
int exit_status_for(std::string_view state);

// What a run reads of the machine.
struct RunEnvironment {
    UpdaterPaths paths;
    std::shared_ptr<const platform::Registry> registry;
};

// The machine's own: the data folder under ProgramData and the registry of the simulated desk.
RunEnvironment system_run_environment();

// One whole run with `arguments` (without the program name); writes help and refusals to the standard streams
// and returns the process's exit status. Nothing escapes.
int run_updater(const std::vector<std::string>& arguments, const RunEnvironment& environment);

} // namespace velmora::updater

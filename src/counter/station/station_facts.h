#pragma once

// The station values that the start-up announcement and the settings poll tell the main server, read from the
// running state at the moment each request is built.

#include <functional>
#include <string>

namespace velmora::counter {

struct StationFacts {
    std::string pharmacy_id{};
    std::string num_pharma{};
    long long num_comptoir = 0;
    // The installed program version, "unknown" when it was not readable.
    std::string velmora_version = "unknown";
    // RarAzuvuv's version, "unknown" when it was not readable.
    std::string lgo_version = "unknown";
    std::string hostname{};
};

using StationFactsSource = std::function<StationFacts()>;

} // namespace velmora::counter

#pragma once

// The card worker's line protocol as the service reads it: one compact JSON object per line, the handshake
// ("ready", version 1, with the three reader policies true) first, then "heartbeat", "card" and "removed" events,
// and "unavailable" at any time as the last line. Pure: a line in, its meaning out, or a ProtocolFault.

#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "identity/vitale/identity.h"
#include "identity/vitale/service.h"

namespace velmora::identity::vitale {

// A line of the worker that breaks the protocol: the supervision ends with "worker_error".
class ProtocolFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one line of the worker asks of the supervisor.
struct Handshake {};
struct Heartbeat {};
struct CardEvent {
    nlohmann::json generation;
    std::vector<Person> people;
};
struct RemovedEvent {
    long long generation = 0;
};
struct Unavailable {
    ServiceStatus status = ServiceStatus::reader_error;
};
using LineMeaning = std::variant<Handshake, Heartbeat, CardEvent, RemovedEvent, Unavailable>;

// Decodes one line of the worker (line ending included) against the protocol. Throws ProtocolFault for a line that
// breaks it, and InvalidValue (identity.h) for a card whose people are not valid.
LineMeaning interpret_line(std::string_view line, bool handshake_done);

} // namespace velmora::identity::vitale

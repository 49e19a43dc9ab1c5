#include "identity/vitale/worker_line.h"

#include <cstdint>
#include <string>

#include "core/json_read.h"

namespace velmora::identity::vitale {
namespace {

bool is_json_true(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool is_handshake(const nlohmann::json& event, std::string_view type)
{
    const auto version = event.find("version");
    return type == "ready" && version != event.end() && version->is_number() && *version == 1 &&
           is_json_true(event, "read_only") && is_json_true(event, "shared_access") &&
           is_json_true(event, "leave_card");
}

CardEvent card_event(const nlohmann::json& event)
{
    const auto people = event.find("people");
    if (people == event.end() || !people->is_array() || people->empty() || people->size() > MAX_PEOPLE) {
        throw ProtocolFault("invalid_people");
    }
    CardEvent card{.generation = event.contains("generation") ? event.at("generation") : nlohmann::json(), .people = {}};
    for (const auto& entry : *people) {
        card.people.push_back(Person::from_dict(entry));
    }
    return card;
}

RemovedEvent removed_event(const nlohmann::json& event)
{
    const auto generation = event.find("generation");
    if (generation == event.end() || !generation->is_number_integer() ||
        (generation->is_number_unsigned() ? generation->get<std::uint64_t>() < 1 ||
                                                generation->get<std::uint64_t>() > INT64_MAX
                                          : generation->get<std::int64_t>() < 1)) {
        throw ProtocolFault("invalid_generation");
    }
    return {.generation = generation->get<long long>()};
}

} // namespace

LineMeaning interpret_line(std::string_view line, bool handshake_done)
{
    const nlohmann::json event = core::parse_json(line);
    if (event.is_discarded() || !event.is_object()) {
        throw ProtocolFault("invalid_event");
    }
    const auto type_value = event.find("type");
    const std::string type =
        (type_value != event.end() && type_value->is_string()) ? type_value->get<std::string>() : std::string();
    if (type == "unavailable") {
        const auto code = event.find("code");
        const bool sdk_missing = code != event.end() && code->is_string() && code->get<std::string>() == "sdk_missing";
        return Unavailable{.status = sdk_missing ? ServiceStatus::sdk_missing : ServiceStatus::reader_error};
    }
    if (!handshake_done) {
        if (!is_handshake(event, type)) {
            throw ProtocolFault("invalid_handshake");
        }
        return Handshake{};
    }
    if (type == "card") {
        return card_event(event);
    }
    if (type == "removed") {
        return removed_event(event);
    }
    if (type == "heartbeat") {
        return Heartbeat{};
    }
    throw ProtocolFault("invalid_event");
}

} // namespace velmora::identity::vitale

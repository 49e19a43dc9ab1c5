// The main server's directory answer giving the pharmacy's eligibility server, read as discovery reads it.
// Properties:
// - the reading throws nothing but std::runtime_error, with a fixed text that quotes nothing of the answer but
//   the port number it refuses;
// - an address has the served host trimmed and never empty, a plain port within 1..65535, the served TLS port
//   when it is an integer and the served fingerprint when it is not empty;
// - the server adopted from it is reached at "http://<host>:<port>".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "counter/eligibility/eligibility_discovery.h"

namespace {

using nlohmann::json;
namespace counter = velmora::counter;

bool is_fixed_reason(const std::string& reason)
{
    if (reason == "address is not a JSON object" || reason == "port is not an integer") {
        return true;
    }
    const std::string prefix = "port out of range: ";
    if (!reason.starts_with(prefix)) {
        return false;
    }
    const std::string number = reason.substr(prefix.size() + (reason.size() > prefix.size() && reason[prefix.size()] == '-'));
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    const json answer = velmora::core::parse_json(text_input.text());
    if (answer.is_discarded()) {
        return 0;
    }
    std::optional<counter::ServerAddress> address;
    try {
        address = counter::address_from_json(answer);
    } catch (const std::runtime_error& refusal) {
        check(is_fixed_reason(refusal.what()), "a refusal quotes nothing of the answer");
        return 0;
    }
    check(answer.is_object(), "only an object gives an address");
    if (!address) {
        return 0;
    }
    const auto served_host =
        velmora::core::text_or_json_unless_null(velmora::core::member_or_null(answer, "host")).value_or("");
    check(!address->host.empty() && address->host == std::string(velmora::core::ascii_trim(served_host)),
          "the host is the served one, trimmed");
    check(address->port >= 1 && address->port <= 65535, "the plain port is a port number");
    const json& tls_port = velmora::core::member_or_null(answer, "tls_port");
    check(address->tls_port == (tls_port.is_null() ? std::nullopt : velmora::core::to_int(tls_port)),
          "the TLS port is the served integer");
    if (address->tls_fingerprint) {
        check(!address->tls_fingerprint->empty(), "a fingerprint is never empty");
    }

    counter::EligibilityServer server;
    server.set_eligibility_server(address);
    check(server.api_base() == "http://" + address->host + ":" + std::to_string(address->port),
          "the server is reached at its host and plain port");
    return 0;
}

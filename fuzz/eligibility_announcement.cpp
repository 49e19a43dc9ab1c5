// One UDP datagram read as an announcement of the eligibility server. Properties:
// - reading never fails;
// - a candidate's host is the sender, never a text of the datagram, and its plain port a valid port number (the
//   TLS port is taken as any integer, as announced: a wrong one only fails the TLS connection);
// - a refusal's reason is one of the fixed texts and quotes nothing of the datagram.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_support.h"
#include "counter/eligibility/eligibility_discovery.h"

namespace {

constexpr std::string_view SENDER = "192.0.2.7";

constexpr std::array<std::string_view, 6> FIXED_REASONS = {
    "announcement is not a JSON object", "unexpected UTF-8 byte-order mark", "text is not valid UTF-8",
    "text is not valid JSON",            "port is not an integer",           "port out of range: "};

bool is_fixed_reason(const std::string& reason)
{
    for (const auto fixed : FIXED_REASONS) {
        if (reason == fixed) {
            return true;
        }
        if (fixed.back() == ' ' && reason.starts_with(fixed)) {
            const std::string_view number = std::string_view(reason).substr(fixed.size());
            const std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
            return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        }
    }
    return false;
}

bool is_port(long long port)
{
    return port >= 1 && port <= 65535;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const counter::AnnouncementReading reading = counter::read_announcement(payload, std::string(SENDER));
    if (const auto* candidate = std::get_if<velmora::infra::ServerCandidate>(&reading)) {
        check(candidate->host() == SENDER, "a candidate's host is the sender");
        check(is_port(candidate->port()), "a candidate's port is a port number");
        check(candidate->electable(), "an announced candidate can be elected");
    } else if (const auto* invalid = std::get_if<counter::InvalidDatagram>(&reading)) {
        check(is_fixed_reason(invalid->reason), "a refusal's reason is a fixed text");
    }
    return 0;
}

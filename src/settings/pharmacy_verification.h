#pragma once

// The first-run check of the pharmacy's identity: the typed pharmacy number and identifier, and the main
// server's answer on whether they belong together.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::core {
class HttpClient;
}

namespace velmora::settings {

inline constexpr std::string_view VERIFY_API_PATH = "/chat/api/verify-pharmacy/";
inline constexpr double VERIFY_TIMEOUT_S = 15.0;

// The server's answer: whether the pair matches, or what went wrong (then `match` is false).
struct PharmacyVerification {
    bool match = false;
    std::optional<std::string> error{};

    bool operator==(const PharmacyVerification&) const = default;
};

// The verification URL: `api_url` without its trailing "/" characters, then VERIFY_API_PATH.
std::string verify_pharmacy_url(std::string_view api_url);

// POSTs {"num_pharma": <integer>, "pharmacy_name": <text>} with 15 s connect and read time-outs. A failed
// request answers "Impossible de contacter le serveur (<failure>)", a status other than 200 "Erreur serveur
// (HTTP <status>)", a 200 whose body is not a JSON object "Réponse du serveur illisible"; otherwise the truth
// of the answer's "match". Blocking: call it from a worker thread.
PharmacyVerification verify_pharmacy(
    const core::HttpClient& http, long long num_pharma, const std::string& pharmacy_name, std::string_view api_url);

// What the typed fields (already trimmed) allow.
enum class IdentityCheck { Ok, Missing, NotANumber };
IdentityCheck check_identity_fields(std::string_view pharmacy_id, std::string_view num_pharma);

// The pharmacy number of a text of ASCII digits ("0012345" -> 12345); nothing for any other text or a value
// beyond the integer range.
std::optional<long long> pharmacy_number(std::string_view digits);

} // namespace velmora::settings

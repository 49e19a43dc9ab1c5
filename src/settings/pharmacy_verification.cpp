#include "settings/pharmacy_verification.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "core/values.h"

namespace velmora::settings {

std::string verify_pharmacy_url(std::string_view api_url)
{
    while (!api_url.empty() && api_url.back() == '/') {
        api_url.remove_suffix(1);
    }
    return std::string(api_url) + std::string(VERIFY_API_PATH);
}

PharmacyVerification verify_pharmacy(
    const core::HttpClient& http, long long num_pharma, const std::string& pharmacy_name, std::string_view api_url)
{
    nlohmann::json body = nlohmann::json::object();
    body["num_pharma"] = num_pharma;
    body["pharmacy_name"] = pharmacy_name;
    const auto response
        = http.post_json(verify_pharmacy_url(api_url), body, core::HttpTimeouts{VERIFY_TIMEOUT_S, VERIFY_TIMEOUT_S});
    if (response.error != core::HttpErrorKind::None) {
        return {false, "Impossible de contacter le serveur (" + response.error_text + ")"};
    }
    if (response.status != 200) {
        return {false, "Erreur serveur (HTTP " + std::to_string(response.status) + ")"};
    }
    const auto answer = response.json();
    if (!answer || !answer->is_object()) {
        return {false, "Réponse du serveur illisible"};
    }
    const auto match = answer->find("match");
    return {match != answer->end() && core::truthy(*match), std::nullopt};
}

std::optional<long long> pharmacy_number(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

IdentityCheck check_identity_fields(std::string_view pharmacy_id, std::string_view num_pharma)
{
    if (pharmacy_id.empty() || num_pharma.empty()) {
        return IdentityCheck::Missing;
    }
    return pharmacy_number(num_pharma) ? IdentityCheck::Ok : IdentityCheck::NotANumber;
}

} // namespace velmora::settings

#pragma once

// Where the prescription endpoints of the health-data server are reached: the base address, the pharmacy number,
// the key provider, the HTTP client and the address rule the host applies to every health-data call (https, or
// plain http on the loopback only). Requests to the health-data server never follow redirects.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/http.h"
#include "trevalix/key_provider.h"

namespace velmora::trevalix {

inline constexpr const char* ORDONNANCES_PATH = "/api/v1/ordonnances/";

struct HdsEndpoint {
    // Base address as configured; trailing "/" are dropped by the users.
    std::string base_url{};
    std::string num_pharma{};
    KeyProvider api_key{};
    // The client to send with; a fresh one when empty.
    std::shared_ptr<const core::HttpClient> http{};
    // Whether a health-data request may go to that URL. Empty: no URL may.
    std::function<bool(std::string_view url)> url_allowed{};
};

// `url` without any trailing "/".
std::string without_trailing_slashes(std::string_view url);

// The client of `endpoint`, or a fresh one.
std::shared_ptr<const core::HttpClient> http_client_of(const HdsEndpoint& endpoint);

// Sends `request` unless `url_allowed` refuses its URL: a refused URL comes back unsent with HttpErrorKind::Other
// and the text "adresse refusée (https exigé hors boucle locale)". Redirects are never followed.
core::HttpResponse send_to_hds(const core::HttpClient& http, const std::function<bool(std::string_view)>& url_allowed,
                               core::HttpRequest request);

} // namespace velmora::trevalix

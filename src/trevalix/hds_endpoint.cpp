#include "trevalix/hds_endpoint.h"

namespace velmora::trevalix {

std::string without_trailing_slashes(std::string_view url)
{
    while (!url.empty() && url.back() == '/') {
        url.remove_suffix(1);
    }
    return std::string(url);
}

std::shared_ptr<const core::HttpClient> http_client_of(const HdsEndpoint& endpoint)
{
    return endpoint.http ? endpoint.http : std::make_shared<const core::HttpClient>();
}

core::HttpResponse send_to_hds(const core::HttpClient& http, const std::function<bool(std::string_view)>& url_allowed,
                               core::HttpRequest request)
{
    if (!url_allowed || !url_allowed(request.url)) {
        core::HttpResponse refused;
        refused.error = core::HttpErrorKind::Other;
        refused.error_text = "adresse refusée (https exigé hors boucle locale)";
        return refused;
    }
    request.follow_redirects = false;
    return http.send(request);
}

} // namespace velmora::trevalix

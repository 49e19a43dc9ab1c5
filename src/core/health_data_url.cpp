#include "core/health_data_url.h"

#include "core/http_url.h"

namespace velmora::core {

bool hds_url_allowed(std::string_view url)
{
    const auto address = parse_url(url);
    if (!address) {
        return false;
    }
    if (address->scheme == "https") {
        return true;
    }
    return address->scheme == "http"
        && (address->host == "127.0.0.1" || address->host == "localhost" || address->host == "::1"
            || address->host == "[::1]");
}

} // namespace velmora::core

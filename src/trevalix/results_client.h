#pragma once

// The client of the health-data server's counter endpoints under /api/v1/ordonnances/: the state of an uploaded
// prescription's analysis, its result, the check of the scanned basket, the one-click feedback on an alert and a
// page's image. Every call is one JSON POST carrying num_pharma (last) and the header X-Api-Key, and is fail-open:
// a missing setting, a network failure, a refusal or an answer that cannot be read gives nothing. Only the path
// is ever logged; the key is read through its provider at each call. Fields never change after construction, so
// the client is shared between threads without a lock.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http.h"
#include "trevalix/hds_endpoint.h"

namespace velmora::trevalix {

// Every call is held to its read time-out as a whole: a server that trickles its answer gets no more.
inline constexpr core::HttpTimeouts HTTP_TIMEOUT{.connect_seconds = 5.0, .read_seconds = 30.0, .deadline_seconds = 30.0};
// The largest page image read; every other answer is held to the client's default bound (a JSON object).
inline constexpr std::size_t PAGE_JPEG_MAX_BYTES = 16u * 1024u * 1024u;

class ApiClient {
public:
    explicit ApiClient(HdsEndpoint endpoint);

    const std::string& base_url() const { return base_url_; }
    const std::string& num_pharma() const { return num_pharma_; }
    // The key, read through the provider; the empty text when it fails ("[API] fournisseur de clé en erreur").
    std::string api_key() const;
    bool configured() const;

    // One POST of `payload` with num_pharma written in (last, replacing one of the payload): the decoded JSON
    // answer, whatever its type, or nothing.
    std::optional<nlohmann::json> post(const std::string& path, nlohmann::ordered_json payload) const;
    // The same, giving the raw body, which may reach `max_body_bytes` (a larger answer gives nothing).
    std::optional<std::string> post_raw(const std::string& path, nlohmann::ordered_json payload,
                                        std::size_t max_body_bytes = core::DEFAULT_BODY_MAX_BYTES) const;

    // The status, the result and the basket check give nothing for an answer that is not an object.
    std::optional<nlohmann::json> status(const std::string& client_id) const;
    std::optional<nlohmann::json> result(const std::string& client_id) const;
    // `client_ids` and `conformes` are sent only when not empty, `rejeu` only when true.
    std::optional<nlohmann::json> basket_check(const std::string& client_id, const std::vector<std::string>& codes,
                                               const std::vector<std::string>& client_ids = {},
                                               const std::vector<std::string>& conformes = {},
                                               bool rejeu = false) const;
    // `context` null or empty is sent as {}.
    std::optional<nlohmann::json> feedback(const std::string& client_id, const std::string& kind,
                                           const std::string& verdict, long long item_id = -1,
                                           const nlohmann::json& context = nullptr) const;
    // The JPEG bytes of that page, nothing for an empty body.
    std::optional<std::string> page_jpeg(const std::string& client_id, int page_index) const;

private:
    std::optional<core::HttpResponse> send(const std::string& path, nlohmann::ordered_json payload,
                                           std::size_t max_body_bytes) const;

    const std::string base_url_;
    const std::string num_pharma_;
    const KeyProvider api_key_provider_;
    const std::shared_ptr<const core::HttpClient> http_;
    const std::function<bool(std::string_view)> url_allowed_;
};

// Posts the feedback on a thread of its own ("feedback-post") and returns at once; the answer is dropped. The
// thread holds the client by shared ownership.
void feedback_async(std::shared_ptr<const ApiClient> api, std::string client_id, std::string kind,
                    std::string verdict, long long item_id = -1, nlohmann::json context = nullptr);

} // namespace velmora::trevalix

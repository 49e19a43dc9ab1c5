#include "counter/substitution/resolver_startup.h"

#include <system_error>
#include <utility>

#include "core/utf8_path.h"
#include "counter/process/app_log.h"
#include "rarazuvuv/product_map.h"

namespace velmora::counter {

std::shared_ptr<rarazuvuv::ProductResolver> ProductResolverSlot::get() const
{
    const std::lock_guard lock(mutex_);
    return resolver_;
}

void ProductResolverSlot::set(std::shared_ptr<rarazuvuv::ProductResolver> resolver)
{
    const std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
}

std::filesystem::path product_db_path(const std::filesystem::path& bundle_dir)
{
    return bundle_dir / core::path_from_utf8(rarazuvuv::EMBEDDED_DB_FILENAME);
}

rarazuvuv::ApiBaseGetter eligibility_api_base_getter(const EligibilityServer& server)
{
    return [&server] { return server.api_base(); };
}

rarazuvuv::ProductHttpGet eligibility_product_get(const EligibilityClient& client)
{
    return [&client](const std::string& path, const rarazuvuv::ProductGetOptions& options) {
        return client.eligibility_get(path, EligibilityGetOptions{
                                                .headers = options.headers,
                                                .timeout = options.timeout,
                                                .params = options.params,
                                                .telechargement = options.telechargement,
                                                .max_body_bytes = options.max_body_bytes,
                                                .cancelled = options.cancelled,
                                                .deadline_seconds = options.deadline_seconds,
                                            });
    };
}

std::shared_ptr<rarazuvuv::ProductResolver> _create_product_resolver(const ProductResolverStartup& startup,
                                                                      const EligibilityServer& server,
                                                                      const EligibilityClient& client,
                                                                      ProductResolverSlot& slot)
{
    const std::filesystem::path shipped = product_db_path(startup.bundle_dir);
    std::error_code error;
    const bool shipped_exists = std::filesystem::exists(shipped, error);
    if (!shipped_exists) {
        app_log()->warn("[ZEVEVIDAZ] Référentiel embarqué absent: {}", core::utf8_of_path(shipped));
    }
    auto resolver = std::make_shared<rarazuvuv::ProductResolver>(rarazuvuv::ProductResolverOptions{
        .num_pharma = startup.num_pharma,
        .embedded_db_path = shipped_exists ? std::optional<std::filesystem::path>(shipped) : std::nullopt,
        .local_db_path = startup.local_db_path,
        .api_base_getter = eligibility_api_base_getter(server),
        .api_token = startup.api_token,
        .http_get = eligibility_product_get(client),
        .wait = startup.wait,
    });
    slot.set(resolver);
    resolver->start_background_refresh();
    return resolver;
}

ResolveProduct scan_log_resolver(std::shared_ptr<rarazuvuv::ProductResolver> resolver)
{
    return [resolver = std::move(resolver)](const std::string& raw_code) { return resolver->resolve(raw_code); };
}

std::string _product_resolution_payload(const ProductResolverSlot& slot)
{
    try {
        const auto resolver = slot.get();
        return resolver ? resolver->stats_json() : std::string();
    } catch (...) {
        return {};
    }
}

} // namespace velmora::counter

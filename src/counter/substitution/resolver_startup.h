#pragma once

// The counter's one product resolver: built at start on the main thread, wired to the pharmacy eligibility
// server in use (its base address and its GET for non-patient data, asked at each use, so a server found later
// by discovery is used without rebuilding anything), with its map refresh started; and its statistics as the
// compact JSON text that the settings poll sends as `product_resolution`.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "counter/eligibility/eligibility_client.h"
#include "counter/eligibility/eligibility_discovery.h"
#include "counter/logwatch/zevevidaz_thread.h"
#include "rarazuvuv/product_resolver.h"

namespace velmora::counter {

// `_product_resolver`: the process's resolver, none until `_create_product_resolver` has run. Thread-safe;
// readers get shared ownership.
class ProductResolverSlot {
public:
    std::shared_ptr<rarazuvuv::ProductResolver> get() const;
    void set(std::shared_ptr<rarazuvuv::ProductResolver> resolver);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<rarazuvuv::ProductResolver> resolver_;
};

struct ProductResolverStartup {
    // NUM_PHARMA.
    std::string num_pharma{};
    // The folder of the data files shipped with the program (BUNDLE_DIR).
    std::filesystem::path bundle_dir{};
    // The eligibility server's bearer token.
    std::string api_token{};
    // The local map's file; nothing: the resolver's own place in the data folder.
    std::optional<std::filesystem::path> local_db_path{};
    // The refresh thread's waits; empty: waits on its stop event.
    rarazuvuv::RefreshWait wait{};
};

// PRODUCT_DB_PATH: the shipped reference map in `bundle_dir`.
std::filesystem::path product_db_path(const std::filesystem::path& bundle_dir);

// The base address of the eligibility server in use, as the resolver asks it. `server` must outlive the getter.
rarazuvuv::ApiBaseGetter eligibility_api_base_getter(const EligibilityServer& server);
// The resolver's GET through the eligibility client (pinned HTTPS when announced, else plain HTTP). `client`
// must outlive the function.
rarazuvuv::ProductHttpGet eligibility_product_get(const EligibilityClient& client);

// Builds the resolver (logging a warning when the shipped map is absent, which the resolver then goes without),
// stores it in `slot`, starts its map refresh and returns it. The server record and the client must outlive it.
std::shared_ptr<rarazuvuv::ProductResolver> _create_product_resolver(const ProductResolverStartup& startup,
                                                                      const EligibilityServer& server,
                                                                      const EligibilityClient& client,
                                                                      ProductResolverSlot& slot);

// The scan-log thread's `resolver` hook over the resolver, which it shares.
ResolveProduct scan_log_resolver(std::shared_ptr<rarazuvuv::ProductResolver> resolver);

// The resolver's statistics as compact JSON; the empty text when there is no resolver yet or they cannot be
// had. Never throws.
std::string _product_resolution_payload(const ProductResolverSlot& slot);

} // namespace velmora::counter

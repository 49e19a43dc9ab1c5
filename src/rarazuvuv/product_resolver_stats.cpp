// The product resolver's statistics: the snapshot and its compact JSON text, sent with the settings poll.

#include "rarazuvuv/product_resolver.h"

#include "core/json_text.h"
#include "rarazuvuv/product_resolver_text.h"

namespace velmora::rarazuvuv {

namespace {

nlohmann::ordered_json meta_value(const ProductMapMeta& meta, const char* key)
{
    const auto found = meta.find(key);
    return found != meta.end() ? nlohmann::ordered_json(found->second) : nlohmann::ordered_json();
}

} // namespace

nlohmann::ordered_json ProductResolver::stats_payload()
{
    decltype(_counters) counters{};
    std::vector<std::string> sample;
    std::optional<double> fetched_at;
    std::string last_fetch_error;
    {
        const std::lock_guard lock(_lock);
        counters = _counters;
        sample = _unresolved_sample;
        fetched_at = _fetched_at;
        last_fetch_error = _last_fetch_error;
    }

    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    for (std::size_t index = 0; index < COUNTER_KEYS.size(); ++index) {
        payload[std::string(COUNTER_KEYS[index])] = counters[index];
    }
    payload["unresolved_sample"] = sample;

    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["present"] = _local.present();
    if (map["present"].get<bool>()) {
        const ProductMapMeta meta = _local.meta();
        map["rows"] = _local.row_count();
        map["num_pharma"] = meta_value(meta, "num_pharma");
        map["generated_at"] = meta_value(meta, "generated_at");
        map["method"] = meta_value(meta, "method");
        const auto generated_at = meta.find("generated_at");
        if (const auto age = generated_at != meta.end() ? map_age_hours(generated_at->second, clock_->wall())
                                                        : std::nullopt) {
            map["age_h"] = *age;
        }
    }
    if (fetched_at) {
        map["fetched_at"] = local_iso_seconds(*fetched_at);
    }
    if (!last_fetch_error.empty()) {
        map["last_fetch_error"] = last_fetch_error;
    }
    payload["map"] = std::move(map);

    const bool shipped = _embedded.present();
    payload["embedded_db"] = {{"present", shipped}, {"rows", shipped ? _embedded.row_count() : 0}};
    return payload;
}

std::string ProductResolver::stats_json(std::size_t max_len)
{
    try {
        std::string text = core::dump_json_compact(stats_payload());
        if (text.size() <= max_len) {
            return text;
        }
        nlohmann::ordered_json shorter = stats_payload();
        auto& sample = shorter["unresolved_sample"];
        if (sample.size() > STATS_JSON_SHORT_SAMPLE) {
            sample.erase(sample.begin() + static_cast<std::ptrdiff_t>(STATS_JSON_SHORT_SAMPLE), sample.end());
        }
        text = core::dump_json_compact(shorter);
        text.resize(std::min(text.size(), max_len));
        return text;
    } catch (...) {
        return "{}";
    }
}

} // namespace velmora::rarazuvuv

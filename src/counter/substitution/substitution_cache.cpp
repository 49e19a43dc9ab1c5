#include "counter/substitution/substitution_cache.h"

#include <stdexcept>
#include <system_error>

#include "core/ascii.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/shared_file.h"

namespace velmora::counter {

namespace substitution_cache {

nlohmann::ordered_json member_or(const nlohmann::ordered_json& answer, const char* key, nlohmann::ordered_json fallback)
{
    if (answer.is_object()) {
        const auto found = answer.find(key);
        if (found != answer.end()) {
            return *found;
        }
    }
    return fallback;
}

} // namespace substitution_cache

std::string substitution_cache_file_name(std::string_view channel)
{
    return "substitution_rules_cache_" + std::string(channel) + ".json";
}

std::string substitution_cache_text(const nlohmann::ordered_json& answer)
{
    nlohmann::ordered_json cache = nlohmann::ordered_json::object();
    cache["version"] = substitution_cache::member_or(answer, "version", "");
    cache["enabled"] = substitution_cache::member_or(answer, "enabled", nlohmann::ordered_json::object());
    cache["settings"] = substitution_cache::member_or(answer, "settings", nlohmann::ordered_json::object());
    cache["triggers"] = substitution_cache::member_or(answer, "triggers", nlohmann::ordered_json::object());
    return core::dump_json(cache, {.ensure_ascii = false});
}

std::string substitution_version_text(const nlohmann::ordered_json& version)
{
    if (version.is_string()) {
        return version.get<std::string>();
    }
    return core::py_text_unless_none(version);
}

SubstitutionCacheRead read_substitution_cache(const std::filesystem::path& path, std::size_t max_bytes)
{
    using Outcome = SubstitutionCacheRead::Outcome;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        if (!error) {
            return {.outcome = Outcome::Missing};
        }
        return {.outcome = Outcome::Unreadable, .error = core::error_text(error)};
    }
    // A cache holds what one pull gave: a file larger than a pull may be is not ours to read whole.
    const std::optional<std::string> bytes = platform::read_shared_file(path, max_bytes + 1);
    if (!bytes) {
        return {.outcome = Outcome::Unreadable, .error = "cannot read the file"};
    }
    if (bytes->size() > max_bytes) {
        return {.outcome = Outcome::Unreadable, .error = "larger than " + std::to_string(max_bytes) + " bytes"};
    }
    if (core::without_utf8_bom(*bytes).size() != bytes->size()) {
        return {.outcome = Outcome::Unreadable, .error = "unexpected UTF-8 byte-order mark at byte 0"};
    }
    core::JsonReadError parse_error;
    const nlohmann::ordered_json data = core::parse_ordered_json(*bytes, &parse_error);
    if (data.is_discarded()) {
        return {.outcome = Outcome::Unreadable, .error = core::json_error_text(parse_error)};
    }
    if (!data.is_object()) {
        return {.outcome = Outcome::Unreadable, .error = "the file does not hold a JSON object"};
    }
    return {
        .outcome = Outcome::Loaded,
        .content = {
            .triggers = core::member_or_null(data, "triggers"),
            .version = substitution_version_text(core::member_or_null(data, "version")),
            .settings = core::member_or_null(data, "settings"),
        },
    };
}

void write_substitution_cache(const std::filesystem::path& path, std::string_view text,
                              const core::FileReplacer& writer)
{
    // The same rules come back at every start: a file that already holds these bytes is left as it is.
    if (platform::read_shared_file(path, text.size() + 1) == text) {
        return;
    }
    const core::AtomicWriteResult result = writer.write(core::file_below(path, 0), text);
    if (!result.saved()) {
        throw std::runtime_error("cannot write " + core::utf8_of_path(path) + ": " + core::error_text(result.error));
    }
}

} // namespace velmora::counter

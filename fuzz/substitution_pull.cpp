// The main server's answer to a substitution rules pull, read as the rules store reads it, then kept in the
// channel's cache file and loaded back as at the next start. Properties:
// - building the index throws nothing but std::invalid_argument, and only for `triggers` that are set and not
//   an object;
// - every key of the index is a served code, or the CIP7 inside a served CIP13 ("3400" and 13 characters), and
//   holds the trigger served under that code (the later one for a key two codes share);
// - a pulled answer's cache file loads back to the same rules, version and settings;
// - a lookup of a served code gives a served trigger or nothing, shown between 5 and 90 s.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/clock.h"
#include "core/json_read.h"
#include "core/values.h"
#include "fuzz_support.h"
#include "counter/substitution/substitution_cache.h"
#include "counter/substitution/substitution_store.h"

namespace {

using nlohmann::ordered_json;
namespace counter = velmora::counter;

const velmora::fuzz::ScratchFolder scratch("substitution_pull");

// Key -> trigger, as the index must hold them.
std::unordered_map<std::string, ordered_json> expected_index(const ordered_json& triggers)
{
    std::unordered_map<std::string, ordered_json> expected;
    for (const auto& [code, trigger] : triggers.items()) {
        expected[code] = trigger;
        if (code.size() == 13 && code.starts_with("3400")) {
            expected[code.substr(5, 7)] = trigger;
        }
    }
    return expected;
}

void check_lookups(const ordered_json& answer, const ordered_json& triggers)
{
    using velmora::fuzz::check;
    const std::filesystem::path folder = scratch.path() / "store";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    counter::SubstitutionRulesStore store(
        {.data_dir = folder, .clock = std::make_shared<velmora::core::ManualClock>()});
    counter::write_substitution_cache(store._cache_path("general"), counter::substitution_cache_text(answer),
                                      velmora::core::FileReplacer());
    const counter::SubstitutionCacheRead read = counter::read_substitution_cache(store._cache_path("general"));
    check(read.outcome == counter::SubstitutionCacheRead::Outcome::Loaded, "a pulled answer's cache file loads");
    check(read.content.triggers == (velmora::core::truthy(triggers) ? triggers : ordered_json::object()) ||
              read.content.triggers == triggers,
          "the cache file gives the pulled rules");
    check(read.content.version == counter::substitution_version_text(velmora::core::member_or_null(answer, "version")),
          "the cache file gives the pulled version");

    store.load_cache();
    if (!triggers.is_object()) {
        return;
    }
    std::set<std::string> served;
    for (const auto& [code, trigger] : triggers.items()) {
        served.insert(nlohmann::json(trigger).dump());
    }
    int looked_up = 0;
    for (const auto& [code, trigger] : triggers.items()) {
        if (++looked_up > 64) {
            break;
        }
        if (const auto found = store.check(code)) {
            check(served.count(found->dump()) == 1, "a lookup gives a served trigger");
            const int shown = store.display_ms(*found);
            check(shown >= 5000 && shown <= 90000, "a trigger shows between 5 and 90 s");
        }
    }
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    using velmora::fuzz::check;
    const ordered_json answer = velmora::core::parse_ordered_json(text_input.text());
    if (!answer.is_object() || velmora::core::member_or_null(answer, "status") != "success") {
        return 0;
    }
    const ordered_json& triggers = velmora::core::member_or_null(answer, "triggers");
    counter::SubstitutionIndex index;
    try {
        index = counter::SubstitutionRulesStore::_build_index(triggers);
    } catch (const std::invalid_argument&) {
        check(velmora::core::truthy(triggers) && !triggers.is_object(), "only triggers that are no object are refused");
        return 0;
    }
    if (velmora::core::truthy(triggers)) {
        const auto expected = expected_index(triggers);
        check(index.size() == expected.size(), "the index holds the served codes and their CIP7s");
        for (const auto& [key, trigger] : index) {
            const auto wanted = expected.find(key);
            check(wanted != expected.end() && trigger && *trigger == wanted->second,
                  "every key holds the trigger served under it");
        }
    } else {
        check(index.empty(), "empty triggers give an empty index");
    }
    check_lookups(answer, triggers);
    return 0;
}

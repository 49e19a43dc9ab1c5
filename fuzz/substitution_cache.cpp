// A substitution rules cache file read from any bytes. Properties: reading never fails nor throws; a refused
// file's reason quotes nothing of it; what a file gives writes back to a file that gives the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "counter/substitution/substitution_cache.h"

namespace {

const velmora::fuzz::ScratchFolder scratch("substitution_cache");

bool quotes_nothing(const std::string& reason)
{
    for (const char c : reason) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                             c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    const std::filesystem::path file = scratch.path() / counter::substitution_cache_file_name("fuzz");
    velmora::fuzz::write_bytes(file, std::string_view(reinterpret_cast<const char*>(data), size));

    const counter::SubstitutionCacheRead read = counter::read_substitution_cache(file);
    if (read.outcome != counter::SubstitutionCacheRead::Outcome::Loaded) {
        check(quotes_nothing(read.error), "a refusal quotes nothing of the file");
        return 0;
    }
    nlohmann::ordered_json answer = nlohmann::ordered_json::object();
    answer["version"] = read.content.version;
    answer["settings"] = read.content.settings;
    answer["triggers"] = read.content.triggers;
    counter::write_substitution_cache(file, counter::substitution_cache_text(answer), velmora::core::FileReplacer());
    const counter::SubstitutionCacheRead reread = counter::read_substitution_cache(file);
    check(reread.outcome == counter::SubstitutionCacheRead::Outcome::Loaded, "a written cache reads back");
    check(reread.content.version == read.content.version && reread.content.settings == read.content.settings &&
              reread.content.triggers == read.content.triggers,
          "a written cache gives the same content");
    return 0;
}

#pragma once

// The cache file of one substitution rules channel: one line of JSON holding the last successful answer's
// "version", "enabled", "settings" and "triggers", in that order, each as served (objects in their served
// order, so an index rebuilt from the file is the one built from the answer), with ", " and ": " and
// non-ASCII characters written as such. Read back as plain UTF-8: a file beginning with a byte-order mark is
// unreadable (the program never writes one).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/atomic_write.h"

namespace velmora::counter {

// "substitution_rules_cache_<channel>.json".
std::string substitution_cache_file_name(std::string_view channel);

// The file's text for a successful answer (a member missing from it: "" for the version, {} for the others).
std::string substitution_cache_text(const nlohmann::ordered_json& answer);

// A version as held and sent back: a text as it is, nothing or null as "", any other value as Python's str()
// writes it.
std::string substitution_version_text(const nlohmann::ordered_json& version);

// What a cache file gives back.
struct SubstitutionCacheContent {
    nlohmann::ordered_json triggers{};
    std::string version{};
    nlohmann::ordered_json settings{};
};

struct SubstitutionCacheRead {
    enum class Outcome { Loaded, Missing, Unreadable };
    Outcome outcome = Outcome::Missing;
    SubstitutionCacheContent content{};
    // Why an unreadable file was not read.
    std::string error{};
};

// The largest cache file read: twice what one pull may bring (32 MiB), for the file's own layout.
inline constexpr std::size_t SUBSTITUTION_CACHE_MAX_BYTES = 64u * 1024u * 1024u;

// Reads a cache file of at most `max_bytes`; a larger one is unreadable and is not read past its cap. Never
// throws.
SubstitutionCacheRead read_substitution_cache(const std::filesystem::path& path,
                                              std::size_t max_bytes = SUBSTITUTION_CACHE_MAX_BYTES);

// Replaces the file with `text` through `writer` (a temporary file renamed over it, so a cut-off write leaves the
// previous cache whole), unless it already holds exactly these bytes (then it is left untouched, its modification
// time included); throws std::runtime_error with the reason when nothing was saved.
void write_substitution_cache(const std::filesystem::path& path, std::string_view text,
                              const core::FileReplacer& writer);

} // namespace velmora::counter

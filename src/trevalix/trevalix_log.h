#pragma once

// The prescription-scan package's logger ("velmora.trevalix") and the short form under which a log line names a
// prescription: the first 8 characters of its client id, never anything that says who the patient is.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace velmora::trevalix {

inline constexpr const char* TREVALIX_LOGGER = "velmora.trevalix";

std::shared_ptr<spdlog::logger> trevalix_log();

// The first 8 characters of a client id (the whole id when shorter).
std::string short_id(std::string_view client_id);

// The first `count` characters (UTF-8 code points) of `text`.
std::string first_characters(std::string_view text, std::size_t count);

} // namespace velmora::trevalix

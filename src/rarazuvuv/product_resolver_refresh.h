#pragma once

// The product map refresh's fixed values; its methods belong to ProductResolver (product_resolver.h).
//
// A thread "product-map-refresh" asks the eligibility server for the description of its published map
// ("/products/map/meta"), downloads the map ("/products/map.db") only when its `sha256` differs from the one in
// place, checks the download (validate_map_file) and only then moves it over the local map, under that map's
// own lock. It is fail-closed: a download that is corrupt, oversized, unreadable or made for another pharmacy
// is deleted and counted, and the map in service stays.

#include <cstddef>

namespace velmora::rarazuvuv {

// Seconds to the next attempt once a map is in place or the server has answered, and before that.
inline constexpr int REFRESH_OK_INTERVAL_S = 86400;
inline constexpr int REFRESH_FAIL_INTERVAL_S = 900;
// Seconds from the thread's start to its first attempt.
inline constexpr double REFRESH_FIRST_DELAY_S = 20.0;
inline constexpr double MAP_META_TIMEOUT_S = 8.0;
inline constexpr double MAP_DOWNLOAD_TIMEOUT_S = 120.0;
// Characters of a failure's message kept as the last fetch error.
inline constexpr std::size_t FETCH_ERROR_MAX_CHARS = 200;

inline constexpr const char* NO_SERVER_MESSAGE = "serveur d'éligibilités non découvert";
inline constexpr const char* NO_MAP_MESSAGE = "map absente du serveur (export stock pas encore passé)";
inline constexpr const char* MAP_REJECTED_PREFIX = "map rejetée: ";

} // namespace velmora::rarazuvuv

#pragma once

// The 1-to-5 rating rows of the end-of-sale ticket window: what the program puts in
// SelectionServices::install_rating_rows. Each window gets its own rating client; every advice and
// recommendation card gets one row, the eligibility cards none, and each rating counts as the pharmacist's
// activity in the window.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "otc/conseil_rating.h"

namespace velmora::ui {

class SelectionDialog;

// `base_url` is the main server's base URL, `post` the HTTP client's POST (otc::http_rating_post), `num_pharma`
// the station's pharmacy number; sizes follow the window's font scale.
std::function<void(SelectionDialog& dialog)> rating_rows_installer(std::string base_url, otc::RatingPost post,
                                                                   nlohmann::json num_pharma);

} // namespace velmora::ui

#pragma once

// What will really be printed for one label request: the medicine's form abbreviated, the posology abbreviated
// tier by tier until a trial render shows it fits, else the tier-3 text split over numbered labels ("1/2",
// "2/2"). The same plan feeds the printing and the tab's preview counter, so both agree.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trevalix/label_records.h"

namespace velmora::trevalix {

struct LabelPlan {
    std::vector<LabelSpec> specs;
    int tier = 0;
    int pages = 1;
    // The posology cleaned and abbreviated at `tier`, before any split.
    std::string posologie;
    bool fits = true;
    // Posology characters one label holds with this medicine and patient line.
    int capacity = 0;

    // tier, pages, posologie, fits, capacity.
    nlohmann::ordered_json preview() const;
};

LabelPlan plan_label(const LabelSpec& spec, const LabelLayout& layout = LabelLayout{}, int max_pages = MAX_PAGES);

} // namespace velmora::trevalix

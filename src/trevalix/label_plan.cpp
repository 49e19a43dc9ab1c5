#include "trevalix/label_plan.h"

#include "trevalix/abbreviations.h"
#include "trevalix/label_render.h"

namespace velmora::trevalix {

nlohmann::ordered_json LabelPlan::preview() const
{
    nlohmann::ordered_json map;
    map["tier"] = tier;
    map["pages"] = pages;
    map["posologie"] = posologie;
    map["fits"] = fits;
    map["capacity"] = capacity;
    return map;
}

LabelPlan plan_label(const LabelSpec& spec, const LabelLayout& layout, int max_pages)
{
    LabelSpec base = spec;
    base.medicament = abbreviate_medicament(spec.medicament);
    const FitsPredicate fits = [&base, &layout](const std::string& text) {
        LabelSpec trial = base;
        trial.posologie = text;
        return !render_label(trial, layout).info.posologie_truncated;
    };

    const FittedPosologie fitted = fit_posologie(spec.posologie, fits);
    const std::vector<std::string> texts = fitted.fits || fitted.text.empty()
        ? std::vector<std::string>{fitted.text}
        : split_into_pages(fitted.text, fits, max_pages);

    LabelPlan plan;
    const auto count = static_cast<int>(texts.size());
    for (int index = 0; index < count; ++index) {
        LabelSpec page = base;
        page.posologie = texts[static_cast<std::size_t>(index)];
        page.page = count > 1 ? std::to_string(index + 1) + "/" + std::to_string(count) : std::string();
        plan.specs.push_back(std::move(page));
    }
    LabelSpec blank = base;
    blank.posologie.clear();
    plan.tier = fitted.tier;
    plan.pages = count;
    plan.posologie = fitted.text;
    plan.fits = fitted.fits;
    plan.capacity = render_label(blank, layout).info.max_chars_estimate;
    return plan;
}

} // namespace velmora::trevalix

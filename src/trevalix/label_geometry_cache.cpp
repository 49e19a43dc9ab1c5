#include "trevalix/label_geometry_cache.h"

namespace velmora::trevalix {

LabelGeometryCache::Key LabelGeometryCache::key_of(const std::string& printer_name, const LayoutOverrides& overrides)
{
    return {printer_name, overrides.pad_x_mm, overrides.margin_mm, overrides.font_pt_max, overrides.font_pt_min};
}

LabelLayout LabelGeometryCache::find_or_read(const std::string& printer_name, const LayoutOverrides& overrides,
                                             const std::function<LabelLayout()>& read)
{
    const Key key = key_of(printer_name, overrides);
    {
        const std::lock_guard lock(mutex_);
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            return found->second;
        }
    }
    const LabelLayout layout = read();
    const std::lock_guard lock(mutex_);
    return entries_.emplace(key, layout).first->second;
}

void LabelGeometryCache::clear()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

void LabelGeometryCache::forget(const std::string& printer_name)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return std::get<0>(entry.first) == printer_name; });
}

} // namespace velmora::trevalix

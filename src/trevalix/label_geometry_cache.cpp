#include "trevalix/label_geometry_cache.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora::trevalix {

LabelGeometryCache::Key LabelGeometryCache::key_of(const std::string& printer_name, const LayoutOverrides& overrides)
{
    return {printer_name, overrides.pad_x_mm, overrides.margin_mm, overrides.font_pt_max, overrides.font_pt_min};
}

std::optional<LabelGeometryCache::Entry> LabelGeometryCache::find(const std::string& printer_name,
                                                                  const LayoutOverrides& overrides) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key_of(printer_name, overrides));
    return found == entries_.end() ? std::nullopt : std::optional<Entry>(found->second);
}

std::optional<LabelGeometryCache::Entry> LabelGeometryCache::wait_fresh(const std::string& printer_name,
                                                                        const LayoutOverrides& overrides,
                                                                        double seconds) const
{
    const Key key = key_of(printer_name, overrides);
    std::unique_lock lock(mutex_);
    const auto fresh = [&] {
        const auto found = entries_.find(key);
        return found != entries_.end() && found->second.fresh;
    };
    if (std::isfinite(seconds) && seconds > 0.0) {
        stored_.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)), fresh);
    }
    const auto found = entries_.find(key);
    return found == entries_.end() ? std::nullopt : std::optional<Entry>(found->second);
}

std::optional<LabelGeometryCache::Generation> LabelGeometryCache::begin_read(const std::string& printer_name)
{
    const std::lock_guard lock(mutex_);
    if (!reading_.insert(printer_name).second) {
        return std::nullopt;
    }
    return generation_;
}

void LabelGeometryCache::end_read(const std::string& printer_name)
{
    const std::lock_guard lock(mutex_);
    reading_.erase(printer_name);
}

void LabelGeometryCache::store(const std::string& printer_name, const LayoutOverrides& overrides,
                               const LabelLayout& layout, Generation generation)
{
    {
        const std::lock_guard lock(mutex_);
        entries_.insert_or_assign(key_of(printer_name, overrides),
                                  Entry{.layout = layout, .fresh = generation == generation_});
    }
    stored_.notify_all();
}

void LabelGeometryCache::clear()
{
    const std::lock_guard lock(mutex_);
    ++generation_;
    for (auto& [key, entry] : entries_) {
        entry.fresh = false;
    }
}

void LabelGeometryCache::forget(const std::string& printer_name)
{
    const std::lock_guard lock(mutex_);
    ++generation_;
    for (auto& [key, entry] : entries_) {
        if (std::get<0>(key) == printer_name) {
            entry.fresh = false;
        }
    }
}

} // namespace velmora::trevalix

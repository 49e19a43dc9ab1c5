#pragma once

// The label geometries read from the printer drivers, kept for the tab's live counters and previews: one entry
// per printer and set of rendering overrides, read once and kept until a print or a test label asks for a fresh
// reading. Any thread: each operation on the map holds the lock, which is never held while a driver is read.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "trevalix/label_records.h"

namespace velmora::trevalix {

class LabelGeometryCache {
public:
    // The geometry kept for `printer_name` with `overrides`; when there is none, `read` gives it (outside the
    // lock) and it is kept. Two readers of a missing entry may both read; the first stored stays.
    LabelLayout find_or_read(const std::string& printer_name, const LayoutOverrides& overrides,
                             const std::function<LabelLayout()>& read);
    // Forgets every geometry.
    void clear();
    // Forgets the geometries of one printer, whatever their overrides.
    void forget(const std::string& printer_name);

private:
    using Key = std::tuple<std::string, double, double, int, int>;
    static Key key_of(const std::string& printer_name, const LayoutOverrides& overrides);

    mutable std::mutex mutex_;
    std::map<Key, LabelLayout> entries_;
};

} // namespace velmora::trevalix

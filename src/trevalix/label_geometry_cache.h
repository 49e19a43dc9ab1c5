#pragma once

// The label geometries read from the printer drivers, kept for the tab's live counters and previews: one entry
// per printer and set of rendering overrides. A print or a test label makes the entries stale instead of
// forgetting them: until a fresh reading comes in, a stale entry is the last known geometry the tab shows. At
// most one driver reading per printer is under way at a time (a driver that never answers holds one thread, not
// one per counter shown). Any thread: each operation holds the lock, which is never held while a driver is read.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "trevalix/label_records.h"

namespace velmora::trevalix {

class LabelGeometryCache {
public:
    struct Entry {
        LabelLayout layout;
        // False once a print or a test label asked for a fresh reading.
        bool fresh = true;
    };
    // What begin_read hands the reading, for store.
    using Generation = std::uint64_t;

    // The geometry kept for `printer_name` with `overrides`, fresh or stale; nothing when never read.
    std::optional<Entry> find(const std::string& printer_name, const LayoutOverrides& overrides) const;
    // Waits at most `seconds` until the entry is fresh; then what is kept, fresh or not.
    std::optional<Entry> wait_fresh(const std::string& printer_name, const LayoutOverrides& overrides,
                                    double seconds) const;

    // A reading of `printer_name` may start: its generation. Nothing while another reading of that printer is
    // under way; end_read closes it, whatever became of it.
    std::optional<Generation> begin_read(const std::string& printer_name);
    void end_read(const std::string& printer_name);
    // Keeps what a reading begun at `generation` gave: fresh, unless a print or a test label came since.
    void store(const std::string& printer_name, const LayoutOverrides& overrides, const LabelLayout& layout,
               Generation generation);

    // Every geometry is stale.
    void clear();
    // The geometries of one printer are stale, whatever their overrides.
    void forget(const std::string& printer_name);

private:
    using Key = std::tuple<std::string, double, double, int, int>;
    static Key key_of(const std::string& printer_name, const LayoutOverrides& overrides);

    mutable std::mutex mutex_;
    mutable std::condition_variable stored_;
    std::map<Key, Entry> entries_;
    std::set<std::string> reading_;
    Generation generation_ = 0;
};

} // namespace velmora::trevalix

/*
 * Picks out the log lines worth showing and prints them as timed, aligned rows. Matching a line to
 * its kind is separate from printing: timeline_entry_of keeps no state, while a Timeline holds the
 * clock, started at construction, that its rows are timed by.
 */
#include "sim/timeline.h"

#include <algorithm>
#include <cstdio>

#include "infra/log_record_shape.h"

namespace velmora::sim {

std::optional<std::pair<std::string, std::string>> timeline_entry_of(std::string_view log_line,
                                                                     std::span<const TimelineTag> tags)
{
    // A record's further lines, behind the log's continuation mark, are no event of their own: a text a record
    // quotes cannot pass for one.
    if (log_line.starts_with(infra::CONTINUATION_MARK)) {
        return std::nullopt;
    }
    // The first tag in table order wins, wherever it stands in the line, so longer tags must
    // precede their prefixes: "[SIM] Step 3" meets "[SIM] Step " and is dropped before "[SIM]"
    // could make it "did".
    for (const TimelineTag& entry : tags) {
        const auto at = log_line.find(entry.tag);
        if (at != std::string_view::npos && entry.kind.empty()) {
            return std::nullopt;
        }
        if (at != std::string_view::npos) {
            return std::pair<std::string, std::string>(entry.kind, log_line.substr(at));
        }
    }
    return std::nullopt;
}

std::string request_summary(const fakes::RecordedRequest& request)
{
    std::string summary = request.method + " " + request.path;
    if (const auto channel = request.query_value("channel")) {
        summary += " (channel " + *channel + ")";
    }
    return summary;
}

Timeline::Timeline(std::ostream* out) : out_(out)
{
    clock_.start();
}

void Timeline::note(std::string_view kind, std::string_view text)
{
    if (out_ == nullptr) {
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%7.1fs", static_cast<double>(clock_.elapsed()) / 1000.0);
    std::string padded(kind);
    // Pads to 8 columns, yet keeps at least one blank: "saw" fills 8, "searched" takes 9.
    padded.resize(std::max(padded.size() + 1, std::size_t{8}), ' ');
    *out_ << seconds << "  " << padded << text << '\n';
    out_->flush();
}

} // namespace velmora::sim

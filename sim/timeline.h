#pragma once
// The readable timeline of a run: one line per thing that happened, with the seconds since the start and what
// kind of thing it was (the simulation's step, what the counter saw, asked, showed or printed).
#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include <QElapsedTimer>

#include "fakes/fake_server.h"

namespace velmora::sim {

// Tags of the counter's output lines worth a line of the timeline, with the kind they are shown as.
struct TimelineTag {
    std::string_view tag;
    std::string_view kind;
};
// A tag without a kind is left out of the timeline: the end of a step's pictures, whose pictures have lines of their
// own, and the counter's start of a step, which the timeline's own step line names.
inline constexpr std::array<TimelineTag, 11> TIMELINE_TAGS = {{{"[SIM] Window shown", "showed"},
                                                               {"[SIM] Window changed", "showed"},
                                                               {"[SIM] Pictured after", ""},
                                                               {"[SIM] Step ", ""},
                                                               {"[SIM]", "did"},
                                                               {"[OPERATOR]", "saw"},
                                                               {"[PATIENT]", "saw"},
                                                               {"[SESSION]", "saw"},
                                                               {"[API]", "asked"},
                                                               {"[UI]", "showed"},
                                                               {"[PRINT", "printed"}}};

// Tags taken from the counter's log file, which also holds the debug lines its output leaves out: the eligibility
// server's search ("searched") and what the counter made of each server's answer, or of its silence ("heard").
inline constexpr std::array<TimelineTag, 15> LOG_FILE_TAGS = {{{"[DISCOVERY]", "searched"},
                                                               {"[RESULT]", "heard"},
                                                               {"[LABEL]", "printed"},
                                                               {"[TREVALIX]", "heard"},
                                                               {"[PANIER]", "heard"},
                                                               {"[POSOLOGIE]", "heard"},
                                                               {"[RENOUV", "heard"},
                                                               {"[ELIGIBILITY]", "heard"},
                                                               {"[TLS]", "heard"},
                                                               {"[STARTUP]", "heard"},
                                                               {"[T03]", "heard"},
                                                               {"[HDS]", "heard"},
                                                               {"[SUBSTITUTION]", "heard"},
                                                               {"[FIRST-RUN]", "heard"},
                                                               {"[ELIGSTAT]", "heard"}}};
// The counter's log file in its data folder.
inline constexpr const char* COUNTER_LOG_FILE = "velmora_wp_feedback.log";

// The kind and the text (from its tag on) of a counter log line worth showing; nothing otherwise, nothing for a
// tag without a kind, and nothing for a line that continues the record above it (infra::CONTINUATION_MARK).
std::optional<std::pair<std::string, std::string>> timeline_entry_of(std::string_view log_line,
                                                                     std::span<const TimelineTag> tags = TIMELINE_TAGS);

// A request a server received as the timeline shows it: "<method> <path>", followed by " (channel <name>)" when
// the request names a channel (the substitution rules pulls).
std::string request_summary(const fakes::RecordedRequest& request);

class Timeline {
public:
    explicit Timeline(std::ostream* out);
    void note(std::string_view kind, std::string_view text);

private:
    std::ostream* out_;
    QElapsedTimer clock_{};
};

} // namespace velmora::sim

#pragma once
// The readable timeline of a run: one line per thing that happened, with the seconds since the start and what
// kind of thing it was (the simulation's step, what the counter saw, asked, showed or printed).
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <QElapsedTimer>

#include "fakes/fake_server.h"

namespace velmora::sim {

// Tags of the counter's log lines worth a line of the timeline, with the kind they are shown as: "searched" for
// the eligibility server's search, "heard" for what the counter made of a server's answer (or of its silence).
struct TimelineTag {
    std::string_view tag;
    std::string_view kind;
};
inline constexpr std::array<TimelineTag, 17> TIMELINE_TAGS = {{{"[SIM] Window shown", "showed"},
                                                               {"[SIM]", "did"},
                                                               {"[OPERATOR]", "saw"},
                                                               {"[PATIENT]", "saw"},
                                                               {"[SESSION]", "saw"},
                                                               {"[API]", "asked"},
                                                               {"[UI]", "showed"},
                                                               {"[PRINT", "printed"},
                                                               {"[DISCOVERY]", "searched"},
                                                               {"[ELIGIBILITY]", "heard"},
                                                               {"[TLS]", "heard"},
                                                               {"[STARTUP]", "heard"},
                                                               {"[T03]", "heard"},
                                                               {"[HDS]", "heard"},
                                                               {"[SUBSTITUTION]", "heard"},
                                                               {"[FIRST-RUN]", "heard"},
                                                               {"[ELIGSTAT]", "heard"}}};

// The kind and the text (from its tag on) of a counter log line worth showing; nothing otherwise.
std::optional<std::pair<std::string, std::string>> timeline_entry_of(std::string_view log_line);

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

#pragma once

// The assistant's conversation as the workstation keeps it: the turns {role, content}, oldest first, sent whole
// with every question since the server keeps no conversation. A question's turn goes in once the turns before it
// have been copied for the request; an answer goes in without its cited sources; a failed question leaves no
// turn. GUI thread only; nothing bounds the list until the pharmacist starts a new conversation.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::counter {

// The marker before which an answer's cited sources begin.
inline constexpr std::string_view OVELA_SOURCES_MARKER = "Sources cit\u00e9es :";

// The answer cut before its first OVELA_SOURCES_MARKER and stripped of trailing white space; the whole answer
// unchanged when the cut leaves nothing.
std::string answer_without_sources(const std::string& answer);

class OvelaHistory {
public:
    // A copy of the turns.
    nlohmann::ordered_json turns() const { return turns_; }
    bool empty() const { return turns_.empty(); }

    // Appends the user turn of `question` and answers the turns from before it.
    nlohmann::ordered_json add_question(const std::string& question);
    // Appends the assistant turn of an answer already cut before its sources.
    void add_answer(const std::string& answer);
    // Removes the last turn when it is a user turn: the failed question is not sent again with later ones.
    void drop_failed_question();
    void clear();

private:
    nlohmann::ordered_json turns_ = nlohmann::ordered_json::array();
};

} // namespace velmora::counter

#include "counter/chat/ovela_history.h"

namespace velmora::counter {

namespace ovela_history_detail {

bool is_python_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

// Python's str.rstrip() on the ASCII white space and the Latin-1 and Unicode spaces an answer may end with.
std::string rstrip(std::string text)
{
    static constexpr std::string_view WIDE_SPACES[] = {
        "\u00a0", "\u0085", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
    bool cut = true;
    while (cut && !text.empty()) {
        cut = false;
        if (is_python_space(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
            cut = true;
            continue;
        }
        for (const std::string_view space : WIDE_SPACES) {
            if (text.ends_with(space)) {
                text.resize(text.size() - space.size());
                cut = true;
                break;
            }
        }
    }
    return text;
}

nlohmann::ordered_json turn(const char* role, const std::string& content)
{
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["role"] = role;
    entry["content"] = content;
    return entry;
}

} // namespace ovela_history_detail

std::string answer_without_sources(const std::string& answer)
{
    const std::size_t marker = answer.find(OVELA_SOURCES_MARKER);
    std::string cut = ovela_history_detail::rstrip(answer.substr(0, marker));
    return cut.empty() ? answer : cut;
}

nlohmann::ordered_json OvelaHistory::add_question(const std::string& question)
{
    nlohmann::ordered_json before = turns_;
    turns_.push_back(ovela_history_detail::turn("user", question));
    return before;
}

void OvelaHistory::add_answer(const std::string& answer)
{
    turns_.push_back(ovela_history_detail::turn("assistant", answer));
}

void OvelaHistory::drop_failed_question()
{
    if (!turns_.empty() && turns_.back().value("role", "") == "user") {
        turns_.erase(turns_.end() - 1);
    }
}

void OvelaHistory::clear()
{
    turns_ = nlohmann::ordered_json::array();
}

} // namespace velmora::counter

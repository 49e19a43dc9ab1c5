#include "counter/substitution/substitution_event.h"

#include <QString>
#include <QUuid>

#include "core/unicode_text.h"
#include "core/values.h"

namespace velmora::counter {

namespace substitution_event_detail {

// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool starts_character = (byte & 0xC0U) != 0x80U;
        if (starts_character) {
            if (seen == count) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

nlohmann::ordered_json journalled_candidate(const nlohmann::json& candidate)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::object();
    for (const char* field : CAND_FIELDS) {
        const auto found = candidate.find(field);
        if (found != candidate.end() && !found->is_null()) {
            kept[field] = nlohmann::ordered_json(*found);
        }
    }
    return kept;
}

} // namespace substitution_event_detail

std::string fresh_substitution_event_uid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

std::string substitution_event_uid(const nlohmann::json& trigger)
{
    std::string uid = core::python_trimmed_utf8(core::py_text_if_truthy(trigger, "_event_uid"));
    if (uid.empty()) {
        uid = fresh_substitution_event_uid();
    }
    return uid;
}

nlohmann::ordered_json journalled_candidates(const nlohmann::json& candidates)
{
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    if (!core::truthy(candidates) || candidates.is_string()) {
        return kept;
    }
    if (!candidates.is_array()) {
        throw SubstitutionEventError("candidates is a " + std::string(candidates.type_name()) + ", not a list");
    }
    std::size_t taken = 0;
    for (const auto& candidate : candidates) {
        if (taken == MAX_CANDIDATES) {
            break;
        }
        ++taken;
        if (candidate.is_object()) {
            kept.push_back(substitution_event_detail::journalled_candidate(candidate));
        }
    }
    return kept;
}

nlohmann::ordered_json make_substitution_event(const nlohmann::json& trigger, std::string_view render,
                                               const std::string& ts, std::optional<long long> operator_code)
{
    if (!trigger.is_object()) {
        throw SubstitutionEventError("trigger is a " + std::string(trigger.type_name()) + ", not an object");
    }
    const auto text = [&trigger](const char* key) { return core::py_text_if_truthy(trigger, key); };

    nlohmann::ordered_json event = nlohmann::ordered_json::object();
    event["uid"] = substitution_event_uid(trigger);
    event["ts"] = ts;
    event["render"] = std::string(render);
    event["category"] = text("category");
    event["category_label"] = text("category_label");
    event["trigger_type"] = text("trigger_type");
    event["cip"] = substitution_event_detail::first_characters(text("_scanned_cip"), EVENT_CIP_LENGTH);
    event["brand"] = text("scanned_brand");
    event["molecule"] = text("molecule");
    event["info_text"] = text("info_text");
    event["candidates"] = journalled_candidates(core::member_or_null(trigger, "candidates"));
    event["operator_code"] = operator_code ? nlohmann::ordered_json(*operator_code) : nlohmann::ordered_json(nullptr);
    return event;
}

std::string substitution_event_uid_key(const nlohmann::ordered_json& event)
{
    const auto& uid = core::member_or_null(event, "uid");
    return uid.is_string() ? uid.get<std::string>() : uid.dump();
}

} // namespace velmora::counter

#include "counter/substitution/substitution_journal_file.h"

#include <utility>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"

namespace velmora::counter {

namespace {

using nlohmann::ordered_json;

SubstitutionJournalReading unreadable(std::string why)
{
    return SubstitutionJournalReading{.contents = {}, .error = std::move(why)};
}

bool is_kept_event(const ordered_json& element)
{
    return element.is_object() && core::truthy(core::member_or_null(element, "uid"));
}

} // namespace

SubstitutionJournalReading read_substitution_journal(std::string_view bytes, std::size_t max_pending)
{
    using nlohmann::ordered_json;

    if (bytes.substr(0, core::UTF8_BOM.size()) == core::UTF8_BOM) {
        return unreadable("marque d'ordre des octets UTF-8 en tête");
    }
    core::JsonReadError parse_error;
    const ordered_json data = core::parse_ordered_json(bytes, &parse_error);
    if (data.is_discarded()) {
        return unreadable("JSON invalide : " + core::json_error_text(parse_error));
    }
    if (!core::truthy(data)) {
        return {};
    }
    if (!data.is_object()) {
        return unreadable(std::string("le document est un ") + data.type_name() + ", pas un objet");
    }

    SubstitutionJournalContents contents;
    const ordered_json& pending = core::member_or_null(data, "pending");
    if (core::truthy(pending)) {
        if (pending.is_number() || pending.is_boolean()) {
            return unreadable(std::string("\"pending\" est un ") + pending.type_name());
        }
        if (pending.is_array()) {
            for (const auto& element : pending) {
                if (is_kept_event(element)) {
                    contents.pending.push_back(element);
                }
            }
        }
    }
    if (contents.pending.size() > max_pending) {
        const auto excess = static_cast<std::ptrdiff_t>(contents.pending.size() - max_pending);
        contents.pending.erase(contents.pending.begin(), contents.pending.begin() + excess);
    }
    for (const auto& event : contents.pending) {
        const ordered_json& uid = event.at("uid");
        if (uid.is_array() || uid.is_object()) {
            return unreadable(std::string("un \"uid\" est un ") + uid.type_name());
        }
    }

    const ordered_json& dropped = core::member_or_null(data, "dropped");
    if (core::truthy(dropped)) {
        const auto value = core::to_int(dropped);
        if (!value) {
            return unreadable("\"dropped\" n'est pas un entier");
        }
        contents.dropped = *value;
    }
    const ordered_json& last_flush = core::member_or_null(data, "last_flush");
    if (core::truthy(last_flush)) {
        const auto value = core::to_float(last_flush);
        if (!value) {
            return unreadable("\"last_flush\" n'est pas un nombre");
        }
        contents.last_flush = *value;
    }
    return SubstitutionJournalReading{.contents = std::move(contents), .error = std::nullopt};
}

std::string substitution_journal_text(
    const std::vector<nlohmann::ordered_json>& pending, long long dropped, double last_flush)
{
    // Written event by event, so the journal is never copied whole to be written.
    const core::JsonTextOptions options{.ensure_ascii = false};
    std::string text = "{\"pending\": [";
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (i > 0) {
            text += ", ";
        }
        text += core::dump_json(pending[i], options);
    }
    text += "], \"dropped\": " + std::to_string(dropped);
    text += ", \"last_flush\": " + core::dump_json(nlohmann::ordered_json(last_flush), options) + "}";
    return text;
}

std::string substitution_journal_text(const SubstitutionJournalContents& contents)
{
    return substitution_journal_text(contents.pending, contents.dropped, contents.last_flush);
}

} // namespace velmora::counter

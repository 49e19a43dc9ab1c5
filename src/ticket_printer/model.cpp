/*
 * Turns loosely typed records into the words of a ticket. The small lookup helpers absorb missing
 * keys and values that are not records, and the accessors and text functions build on them.
 * Advices pass through conseil_texte and conseil_origin before conseils_par_origine groups them;
 * an eligibility is first matched with the pharmacy's phrases, and eligibility_lines falls back on
 * its label when no phrase applies. Settings are handled more strictly, since from_config throws
 * on a value it cannot convert. The functions share no mutable state.
 */
#include "ticket_printer/model.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include <QList>
#include <QString>

#include "core/unicode_text.h"
#include "core/values.h"

namespace velmora::ticket_printer {

namespace {

using nlohmann::json;

constexpr std::string_view AGE_PLACEHOLDER = "{age}";
constexpr std::string_view BENEFICIARY_MARK = "/BEN:";
constexpr std::string_view CONTEXT_PREFIX = "Conseil pour ";

// The value under `key` of a record, or nullptr when `obj` is not a record or has no such key.
const json* field(const json& obj, const std::string& key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    const auto it = obj.find(key);
    // The pointer leads into obj and is valid while obj lives unchanged. A key holding null gives
    // a pointer to that null, not nullptr, so callers can tell the two cases apart.
    return it == obj.end() ? nullptr : &*it;
}

// True also means that obj is a record holding the key, so callers may follow with at(key) without
// a throw.
bool truthy_field(const json& obj, const std::string& key) {
    const json* v = field(obj, key);
    return v != nullptr && core::truthy(*v);
}

// A field in text form and trimmed; "" when absent or false (null, empty, zero).
std::string trimmed_field(const json& obj, const std::string& key) {
    return core::qt_trimmed_utf8(core::py_text_if_truthy(obj, key.c_str()));
}

// ", ".join(value) as Python evaluates it: the items of a list, the characters of a text, the keys of a record.
std::string joined_names(const json& value) {
    std::vector<std::string> names;
    if (value.is_array()) {
        for (const json& item : value) {
            names.push_back(core::py_value_text(item));
        }
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // UCS-4 keeps a character outside the 16-bit range in one piece; "abc" ends up as "a, b,
        // c".
        for (const uint cp : text.toUcs4()) {
            const char32_t c = cp;
            names.push_back(QString::fromUcs4(&c, 1).toStdString());
        }
    } else if (value.is_object()) {
        for (const auto& [key, unused] : value.items()) {
            names.push_back(key);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += names[i];
    }
    return out;
}

// The eligibility's age when it is a whole number from 1 to 129, the only ages a ticket prints.
std::optional<long long> printable_age(const json& e) {
    const json* age = field(e, "age");
    // Decimals and texts are refused even when they look whole: 45.0 and "45" give no age.
    if (age == nullptr || !age->is_number_integer()) {
        return std::nullopt;
    }
    // The library stores signed and unsigned integers apart. Each is compared in its own type, so
    // the cast comes after the range test and cannot overflow.
    if (age->is_number_unsigned()) {
        const auto value = age->get<std::uint64_t>();
        return value >= 1 && value <= 129 ? std::optional<long long>(static_cast<long long>(value)) : std::nullopt;
    }
    const auto value = age->get<long long>();
    return value >= 1 && value <= 129 ? std::optional<long long>(value) : std::nullopt;
}

std::string replace_all(std::string text, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so a replacement that holds the searched text is
    // not replaced again. An empty `what` would match without end, so callers must pass some text.
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size())) {
        text.replace(pos, what.size(), with);
    }
    return text;
}

// A title or subtitle alone does not get a block printed.
bool is_shown(const QrBlock& block) {
    return !block.url.empty() || !block.message.empty();
}

} // namespace

// ---- Ticket accessors ---------------------------------------------------------------------------------------

std::vector<QrBlock> Ticket::qr_blocks() const {
    std::vector<QrBlock> blocks;
    if (qr && is_shown(*qr)) {
        blocks.push_back(*qr);
    }
    for (const auto& extra : qr_extra) {
        if (extra && is_shown(*extra)) {
            blocks.push_back(*extra);
        }
    }
    return blocks;
}

std::string Ticket::pharmacy_name() const {
    return trimmed_field(branding, "ticket_pharmacy_name");
}

std::string Ticket::pharmacy_address() const {
    return trimmed_field(branding, "ticket_pharmacy_address");
}

std::string Ticket::pharmacy_phone() const {
    return trimmed_field(branding, "ticket_pharmacy_phone");
}

std::string Ticket::footer_message() const {
    const std::string text = trimmed_field(branding, "ticket_footer_message");
    // A blank setting cannot silence this line, and "-" has no special meaning here, unlike in
    // eligibility_footer.
    return text.empty() ? std::string(FOOTER_MESSAGE_DEFAULT) : text;
}

std::string Ticket::eligibility_header() const {
    const std::string text = trimmed_field(branding, "ticket_eligibility_header");
    return text.empty() ? std::string(ELIGIBILITY_HEADER_DEFAULT) : text;
}

std::string Ticket::eligibility_footer() const {
    // An explicit "-" erases the line; absent, null or blank gives the default.
    const json* v = field(branding, "ticket_eligibility_footer");
    if (v == nullptr || v->is_null()) {
        return std::string(ELIGIBILITY_FOOTER_DEFAULT);
    }
    const std::string text = core::qt_trimmed_utf8(core::py_value_text(*v));
    if (text.empty()) {
        return std::string(ELIGIBILITY_FOOTER_DEFAULT);
    }
    return text == "-" ? std::string() : text;
}

json Ticket::eligibility_texts() const {
    const json* v = field(branding, "ticket_eligibility_texts");
    return v != nullptr && v->is_object() ? *v : json::object();
}

// ---- PrinterConfig ------------------------------------------------------------------------------------------

PrinterConfig PrinterConfig::from_config(const json& cfg) {
    const auto number = [&cfg](const std::string& key, double fallback) {
        const json* v = field(cfg, key);
        // Zero counts as unset: a stored scale of 0 becomes 1.0, while an offset of 0 stays 0.0
        // through its own fallback.
        if (v == nullptr || !core::truthy(*v)) {
            return fallback;
        }
        const std::optional<double> value = core::to_float(*v);
        if (!value) {
            throw std::invalid_argument("'" + key + "' is not a number: " + core::py_value_text(*v));
        }
        return *value;
    };

    PrinterConfig config;
    if (const json* name = field(cfg, "printer_name"); name != nullptr && core::truthy(*name)) {
        config.name = core::py_value_text(*name);
    }
    if (const json* backend = field(cfg, "print_backend"); backend != nullptr && core::truthy(*backend)) {
        if (!backend->is_string()) {
            throw std::invalid_argument("'print_backend' is not a text: " + core::py_value_text(*backend));
        }
        config.backend = QString::fromStdString(backend->get<std::string>()).toLower().toStdString();
    }
    config.scale = number("ticket_printer_scale", 1.0);
    config.left_offset_mm = number("ticket_left_offset_mm", 0.0);
    // Here a present key decides whatever its value: an explicit false or null switches printing
    // off, and a missing key leaves the default true.
    if (const json* enabled = field(cfg, "ticket_printing_enabled")) {
        config.enabled = core::truthy(*enabled);
    }
    return config;
}

// ---- free advices -------------------------------------------------------------------------------------------

std::optional<std::string> conseil_contexte(const json& c) {
    if (!c.is_object()) {
        return std::nullopt;
    }
    // The medicine wins when both keys are filled. "ticket_origine" plays no part here, though it
    // comes first in conseil_origin.
    if (truthy_field(c, "medicament")) {
        return std::string(CONTEXT_PREFIX) + core::py_value_text(c.at("medicament"));
    }
    if (truthy_field(c, "pathologies")) {
        return std::string(CONTEXT_PREFIX) + joined_names(c.at("pathologies"));
    }
    return std::nullopt;
}

std::string conseil_texte(const json& c) {
    if (c.is_null()) {
        return {};
    }
    if (!c.is_object()) {
        return core::py_value_text(c); // the older form: the advice is the item itself
    }
    // A record without a usable "texte" has no text, so that grouping drops it.
    const json* texte = field(c, "texte");
    return texte != nullptr ? core::py_text_if_truthy(*texte) : std::string();
}

std::optional<std::string> conseil_origin(const json& c) {
    if (!c.is_object()) {
        return std::nullopt;
    }
    std::string origin;
    // The key is chosen before trimming: when the chosen value trims to nothing, the advice has no
    // origin and the remaining keys are not tried.
    if (truthy_field(c, "ticket_origine") || truthy_field(c, "medicament")) {
        const char* key = truthy_field(c, "ticket_origine") ? "ticket_origine" : "medicament";
        origin = core::qt_trimmed_utf8(core::py_value_text(c.at(key)));
    } else if (truthy_field(c, "pathologies")) {
        // The order of the names counts: ["a", "b"] and ["b", "a"] give two different origins,
        // hence two groups.
        origin = joined_names(c.at("pathologies"));
    }
    if (origin.empty()) {
        return std::nullopt;
    }
    return origin;
}

std::vector<AdviceGroup> conseils_par_origine(const std::vector<json>& conseils) {
    std::vector<std::string> without_origin;
    // A vector searched linearly keeps the order of arrival, which a sorted map would lose.
    // Advices A (origin X), B (no origin) and C (origin X) end as B without heading, then X with A
    // and C.
    std::vector<AdviceGroup> by_origin; // in order of first occurrence
    for (const json& c : conseils) {
        std::string text = conseil_texte(c);
        if (text.empty()) {
            continue;
        }
        const std::optional<std::string> origin = conseil_origin(c);
        if (!origin) {
            without_origin.push_back(std::move(text));
            continue;
        }
        auto group = std::find_if(by_origin.begin(), by_origin.end(),
                                  [&origin](const AdviceGroup& g) { return g.origin == origin; });
        // The iterator returned by insert replaces the one from the search, which growth of the
        // vector may invalidate.
        if (group == by_origin.end()) {
            group = by_origin.insert(by_origin.end(), AdviceGroup{origin, {}});
        }
        group->texts.push_back(std::move(text));
    }

    std::vector<AdviceGroup> groups;
    if (!without_origin.empty()) {
        groups.push_back(AdviceGroup{std::nullopt, std::move(without_origin)});
    }
    groups.insert(groups.end(), std::make_move_iterator(by_origin.begin()), std::make_move_iterator(by_origin.end()));
    return groups;
}

std::optional<std::string> conseil_payant_origin(const json& cp) {
    std::string origin = trimmed_field(cp, "ticket_origine");
    if (origin.empty()) {
        return std::nullopt;
    }
    return origin;
}

// ---- eligibilities ------------------------------------------------------------------------------------------

bool eligibility_is_self(const json& e) {
    // The edition that knows it says so (null included); else the member id tells the holder from a beneficiary;
    // in doubt, the neutral wording.
    if (const json* is_self = field(e, "is_self")) {
        return core::truthy(*is_self);
    }
    const json* member_id = field(e, "member_id");
    if (member_id == nullptr || !core::truthy(*member_id)) {
        return false;
    }
    // The mark counts anywhere in the id: "12/BEN:3" gives false, "12" gives true.
    return core::py_value_text(*member_id).find(BENEFICIARY_MARK) == std::string::npos;
}

std::string eligibility_patient_text(const json& e, const json& textes) {
    if (!textes.is_object() || textes.empty()) {
        return {};
    }
    std::string category;
    if (const json* cat = field(e, "category"); cat != nullptr && core::truthy(*cat)) {
        if (!cat->is_string()) {
            return {}; // phrases are keyed by text: a non-text category has none
        }
        category = cat->get<std::string>();
    }
    // A missing category stays an empty text and is looked up as such, so it matches nothing but
    // an entry filed under an empty key.
    const json* entry = field(textes, category);
    if (entry == nullptr || !entry->is_object()) {
        return {};
    }
    // A missing "self" phrase is not replaced by the "member" one, or the reverse; the empty
    // result sends eligibility_lines to the label.
    std::string phrase = trimmed_field(*entry, eligibility_is_self(e) ? "self" : "member");
    if (phrase.empty()) {
        return {};
    }
    // A phrase that needs an age is dropped whole when there is no printable one, so that the raw
    // placeholder does not reach the paper. "{age} ans" with 67 gives "67 ans"; with 130 it gives
    // an empty text.
    if (phrase.find(AGE_PLACEHOLDER) != std::string::npos) {
        const std::optional<long long> age = printable_age(e);
        if (!age) {
            return {};
        }
        phrase = replace_all(std::move(phrase), AGE_PLACEHOLDER, std::to_string(*age));
    }
    return phrase;
}

std::vector<TicketLine> eligibility_lines(const json& e, const json& textes) {
    if (std::string phrase = eligibility_patient_text(e, textes); !phrase.empty()) {
        return {TicketLine{"- " + phrase, true}};
    }
    std::string label = trimmed_field(e, "label");
    if (label.empty()) {
        return {};
    }
    // Here a missing age costs just the suffix, not the line: "Vaccin" with 70 prints "- Vaccin
    // (70 ans)", and with 0 it prints "- Vaccin".
    if (const std::optional<long long> age = printable_age(e)) {
        label += " (" + std::to_string(*age) + " ans)";
    }
    return {TicketLine{"- " + label, true}};
}

// ---- test ticket --------------------------------------------------------------------------------------------

Ticket make_test_ticket(const json& branding, bool include_qr) {
    Ticket ticket;
    // Any other value leaves the ticket's own empty object, from which the accessors return their
    // defaults.
    if (branding.is_object() && !branding.empty()) {
        ticket.branding = branding;
    }
    // The library reads a braced list of pairs that start with a text as one object, so this adds
    // a single record. Its "medicament" gives the advice an origin, which exercises the grouping
    // too.
    ticket.conseils_gratuit.push_back(json{{"texte", "Ceci est un conseil test."}, {"medicament", "Test"}});
    if (include_qr) {
        ticket.qr = QrBlock{
            .url = std::string(TEST_QR_URL),
            .title = "TEST QR CODE",
            .subtitle = "Verifiez la lecture avec votre telephone.",
            .message = "",
        };
    }
    return ticket;
}

} // namespace velmora::ticket_printer

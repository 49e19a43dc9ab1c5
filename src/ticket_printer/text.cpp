#include "ticket_printer/text.h"
#include "core/unicode_forms.h"

#include <algorithm>
#include <optional>

#include <QList>
#include <QString>

namespace velmora::ticket_printer {

namespace {

// The plain replacement of each typographic character the receipt printer cannot print.
struct Replacement {
    char32_t from;
    std::u16string_view to;
};

constexpr std::array<Replacement, 27> REPLACEMENTS = {{
    {U'\u2018', u"'"},   {U'\u2019', u"'"},   {U'\u201A', u"'"},   {U'\u201B', u"'"},
    {U'\u2032', u"'"},   {U'\u00B4', u"'"},   {U'\u0060', u"'"},   {U'\u201C', u"\""},
    {U'\u201D', u"\""},  {U'\u201E', u"\""},  {U'\u201F', u"\""},  {U'\u2033', u"\""},
    {U'\u2013', u"-"},   {U'\u2014', u"-"},   {U'\u2015', u"-"},   {U'\u2212', u"-"},
    {U'\u2026', u"..."}, {U'\u2022', u"-"},   {U'\u2023', u"-"},   {U'\u00B7', u"-"},
    {U'\u0153', u"oe"},  {U'\u0152', u"OE"},  {U'\u20AC', u"EUR"}, {U'\u00A0', u" "},
    {U'\u202F', u" "},   {U'\u2009', u" "},   {U'\u2007', u" "},
}};

std::optional<std::u16string_view> replacement_for(char32_t cp) {
    const auto it = std::find_if(REPLACEMENTS.begin(), REPLACEMENTS.end(),
                                 [cp](const Replacement& r) { return r.from == cp; });
    if (it == REPLACEMENTS.end()) {
        return std::nullopt;
    }
    return it->to;
}

// C0 controls but the line feed, and DEL: the bytes an ESC/POS printer may take as (part of) a command.
bool is_printer_control(char16_t unit) {
    return (unit < 0x20 && unit != u'\n') || unit == 0x7F;
}

std::optional<char> cp850_byte(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<char>(cp);
    }
    const auto it = std::find(CP850_HIGH_HALF.begin(), CP850_HIGH_HALF.end(), cp);
    if (it == CP850_HIGH_HALF.end()) {
        return std::nullopt;
    }
    return static_cast<char>(0x80 + (it - CP850_HIGH_HALF.begin()));
}

} // namespace

std::string sanitize_for_cp850(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const QString composed = core::normalized(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                              QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    // Every listed character lies in the Basic Multilingual Plane, so UTF-16 units can be examined one by one:
    // a surrogate never matches and passes through with its partner.
    for (const QChar unit : composed) {
        if (is_printer_control(unit.unicode())) {
            // A control byte in a served or typed text would reach the printer as a command (ESC, GS, DLE...):
            // it prints as a blank, so the columns stay as counted.
            out.append(u' ');
        } else if (const auto repl = replacement_for(unit.unicode())) {
            out.append(QStringView(repl->data(), static_cast<qsizetype>(repl->size())));
        } else {
            out.append(unit);
        }
    }
    // A replacement may end with a letter that composes with a combining mark after it (U+0152 then U+0330
    // gives "OE" then U+0330, whose NFC form is "O" and U+1E1A): composing once more leaves the text as a second
    // pass would.
    return core::normalized(out, QString::NormalizationForm_C).toStdString();
}

std::string encode_cp850(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t cp : to_code_points(utf8)) {
        out.push_back(cp850_byte(cp).value_or('?'));
    }
    return out;
}

std::size_t utf8_length(std::string_view utf8) {
    return to_code_points(utf8).size();
}

std::string utf8_substr(std::string_view utf8, std::size_t start, std::size_t count) {
    const std::u32string cps = to_code_points(utf8);
    if (start >= cps.size()) {
        return {};
    }
    return to_utf8(std::u32string_view(cps).substr(start, count));
}

std::u32string to_code_points(std::string_view utf8) {
    const QList<uint> cps = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return std::u32string(cps.begin(), cps.end());
}

std::string to_utf8(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

} // namespace velmora::ticket_printer

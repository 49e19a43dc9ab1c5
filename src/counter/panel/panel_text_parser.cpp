#include "counter/panel/panel_text_parser.h"

#include <algorithm>

#include <QDateTime>
#include <QStringList>

#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "counter/panel/panel_reading_tables.h"

namespace velmora::counter {

namespace {

std::string to_utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The part of a panel's text its readers read.
QString panel_text(std::string_view ocr_text)
{
    return core::qstring(core::utf8_prefix(ocr_text, MAX_PANEL_TEXT_BYTES));
}

// Python's str.split(): words separated by runs of white space.
QStringList words_of(const QString& text)
{
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (core::is_python_space(c)) {
            if (!current.isEmpty()) {
                words.append(current);
                current.clear();
            }
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) {
        words.append(current);
    }
    return words;
}

// The value of a run of decimal digits (any script's digits, as \d matches them with Unicode properties).
int digits_value(const QString& digits)
{
    int value = 0;
    for (const QChar c : digits) {
        value = value * 10 + std::max(0, c.digitValue());
    }
    return value;
}

std::optional<CalendarDate> dob4_of(const QString& line, CalendarDate today)
{
    const QRegularExpressionMatch match = panel_patterns().dob4.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const CalendarDate date{std::chrono::year{digits_value(match.captured(3))},
                            std::chrono::month{static_cast<unsigned>(digits_value(match.captured(2)))},
                            std::chrono::day{static_cast<unsigned>(digits_value(match.captured(1)))}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const int age = age_on(date, today);
    if (age < 0 || age >= 130) {
        return std::nullopt;
    }
    return date;
}

std::optional<int> age_from_ans_of(const QString& line, bool strip_rang)
{
    const QRegularExpressionMatch match = panel_patterns().age_ans.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    int n = digits_value(match.captured(1));
    if (strip_rang && n >= 100) {
        n %= 100;
    }
    if (n > 0 && n < 130) {
        return n;
    }
    return std::nullopt;
}

std::optional<int> age_from_dob4_of(const QString& line, CalendarDate today)
{
    const auto dob = dob4_of(line, today);
    if (!dob) {
        return std::nullopt;
    }
    return age_on(*dob, today);
}

bool is_affiliation_line(const QString& line)
{
    return panel_patterns().affiliation_line.match(line).hasMatch();
}

// Whether the name set cut a value down to one letter: the line goes on past the value with a character outside
// the set ("CŒURDEROY" gives "C", a name in mixed case "Dupont" gives "D", an O read as a zero "L0PEZ" gives
// "L"). Such a value names nobody; a one-letter value that ends its line still does.
bool cut_to_one_letter(const QRegularExpressionMatch& match, const QString& line, const std::string& value)
{
    const bool line_goes_on = match.capturedEnd(1) < line.size();
    return line_goes_on && core::qstring(value).toUcs4().size() == 1;
}

} // namespace

std::string_view panel_state_text(PanelState state)
{
    switch (state) {
    case PanelState::Patient:
        return ENCART_PATIENT;
    case PanelState::Vide:
        return ENCART_VIDE;
    case PanelState::Masque:
        break;
    }
    return ENCART_MASQUE;
}

CalendarDate local_date(double wall_seconds)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(wall_seconds * 1000.0)).date();
    return CalendarDate{std::chrono::year{date.year()}, std::chrono::month{static_cast<unsigned>(date.month())},
                        std::chrono::day{static_cast<unsigned>(date.day())}};
}

std::vector<QString> split_lines(const QString& text)
{
    std::vector<QString> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text.at(i).unicode();
        if (!core::is_line_break(c)) {
            ++i;
            continue;
        }
        lines.push_back(text.mid(start, i - start));
        i += (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < size) {
        lines.push_back(text.mid(start));
    }
    return lines;
}


int age_on(CalendarDate birth, CalendarDate today)
{
    int age = static_cast<int>(today.year()) - static_cast<int>(birth.year());
    const auto today_md = std::pair{static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day())};
    const auto birth_md = std::pair{static_cast<unsigned>(birth.month()), static_cast<unsigned>(birth.day())};
    if (today_md < birth_md) {
        --age;
    }
    return age;
}

std::string clean_name(std::string_view value)
{
    QStringList words = words_of(core::qstring(value));
    while (words.size() > 1 && words.back().toUcs4().size() == 1) {
        words.removeLast();
    }
    return to_utf8(words.join(u' '));
}

std::string clean_prenom(std::string_view value)
{
    QStringList words = words_of(core::qstring(clean_name(value)));
    if (words.size() > 1) {
        const std::string first = to_utf8(words.front());
        if (std::find(PRENOM_BADGES.begin(), PRENOM_BADGES.end(), first) != PRENOM_BADGES.end()) {
            words.removeFirst();
        }
    }
    return to_utf8(words.join(u' '));
}

std::pair<std::optional<std::string>, std::optional<std::string>> parse_nom_prenom(std::string_view ocr_text)
{
    const PanelPatterns& patterns = panel_patterns();
    std::optional<std::string> nom;
    std::optional<std::string> prenom;
    bool nom_seen = false;
    bool prenom_seen = false;
    for (const QString& raw : split_lines(panel_text(ocr_text))) {
        const QString line = core::python_trimmed(raw);
        if (!nom_seen) {
            const QRegularExpressionMatch match = patterns.nom_value.match(line);
            if (match.hasMatch()) {
                nom_seen = true;
                std::string value = clean_name(to_utf8(core::python_trimmed(match.captured(1))));
                if (!cut_to_one_letter(match, line, value)) {
                    nom = std::move(value);
                }
            }
        }
        if (!prenom_seen) {
            const QRegularExpressionMatch match = patterns.prenom_value.match(line);
            if (match.hasMatch()) {
                prenom_seen = true;
                std::string value = clean_prenom(to_utf8(core::python_trimmed(match.captured(1))));
                if (!cut_to_one_letter(match, line, value)) {
                    prenom = std::move(value);
                }
            }
        }
    }
    return {nom, prenom};
}

PanelState etat_encart(std::string_view ocr_text, const std::optional<std::string>& nom,
                       const std::optional<std::string>& prenom, std::optional<int> age,
                       std::optional<CalendarDate> dob)
{
    const PanelPatterns& patterns = panel_patterns();
    const QString text = panel_text(ocr_text);
    if ((nom && !nom->empty()) || (prenom && !prenom->empty()) || dob) {
        return PanelState::Patient;
    }
    if (age && patterns.panel_label.match(text).hasMatch()) {
        return PanelState::Patient;
    }
    std::optional<QString> suite_nom;
    std::optional<QString> suite_prenom;
    for (const QString& raw : split_lines(text)) {
        const QString line = core::python_trimmed(raw);
        const QRegularExpressionMatch nom_line = patterns.ligne_nom.match(line);
        if (nom_line.hasMatch()) {
            if (!suite_nom) {
                suite_nom = nom_line.captured(1);
            }
            continue;
        }
        const QRegularExpressionMatch prenom_line = patterns.ligne_prenom.match(line);
        if (prenom_line.hasMatch() && !suite_prenom) {
            suite_prenom = prenom_line.captured(1);
        }
    }
    if (!suite_nom || !suite_prenom) {
        return PanelState::Masque;
    }
    if (patterns.valeur_encart.match(*suite_nom).hasMatch() || patterns.valeur_encart.match(*suite_prenom).hasMatch()) {
        return PanelState::Patient;
    }
    return PanelState::Vide;
}

std::optional<CalendarDate> dob4_from_line(std::string_view line, CalendarDate today)
{
    return dob4_of(core::qstring(line), today);
}

std::optional<CalendarDate> parse_patient_dob(std::string_view ocr_text, CalendarDate today)
{
    for (const QString& line : split_lines(panel_text(ocr_text))) {
        if (!is_affiliation_line(line)) {
            continue;
        }
        if (const auto dob = dob4_of(line, today)) {
            return dob;
        }
    }
    return std::nullopt;
}

std::optional<int> parse_patient_age(std::string_view ocr_text, CalendarDate today)
{
    const std::vector<QString> lines = split_lines(panel_text(ocr_text));
    for (const QString& line : lines) {
        if (!is_affiliation_line(line)) {
            continue;
        }
        auto age = age_from_dob4_of(line, today);
        if (!age) {
            age = age_from_ans_of(line, true);
        }
        if (age) {
            return age;
        }
    }
    for (const QString& line : lines) {
        if (const auto age = age_from_ans_of(line, false)) {
            return age;
        }
    }
    return std::nullopt;
}

PanelIdentity read_panel_identity(std::string_view ocr_text, CalendarDate today)
{
    auto [nom, prenom] = parse_nom_prenom(ocr_text);
    return PanelIdentity{.nom = std::move(nom),
                         .prenom = std::move(prenom),
                         .age = parse_patient_age(ocr_text, today),
                         .dob = parse_patient_dob(ocr_text, today)};
}

std::optional<int> age_from_dob4(std::string_view line, CalendarDate today)
{
    return age_from_dob4_of(core::qstring(line), today);
}

std::optional<int> age_from_ans(std::string_view line, bool strip_rang)
{
    return age_from_ans_of(core::qstring(line), strip_rang);
}

} // namespace velmora::counter

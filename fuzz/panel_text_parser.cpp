// The patient panel's OCR text read into surname, first name, age and birth date. Properties:
// - reading never fails;
// - a name is a non-empty text of capitals, apostrophes, hyphens and single blanks, each of its words found as
//   such in the text: the parser never gives a name that was not read;
// - an age lies in 0..129, and a birth date is a real date of someone aged 0 to 129 on the day given.
// The first bytes give the day of reading (2000 to 2063); the rest is the OCR text.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include "core/text_cap.h"
#include "fuzz_support.h"
#include "counter/panel/panel_text_parser.h"

namespace {

void check_name(const std::optional<std::string>& name, std::string_view text)
{
    using velmora::fuzz::check;
    if (!name) {
        return;
    }
    const QString value = QString::fromStdString(*name);
    check(!value.isEmpty() && value == value.trimmed() && !value.contains(QStringLiteral("  ")),
          "a name is non-empty with single inner blanks");
    for (const QChar c : value) {
        check(c.isUpper() || c == u'\'' || c == u'-' || c == u' ', "a name holds capitals, apostrophes and hyphens");
    }
    for (const QString& word : value.split(u' ')) {
        check(velmora::fuzz::contains(text, word.toStdString()), "each word of a name is found in the text");
    }
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace counter = velmora::counter;
    velmora::fuzz::FuzzInput input(data, size);
    const counter::CalendarDate today{std::chrono::year{2000 + input.byte() % 64},
                                      std::chrono::month{1U + input.byte() % 12U}, std::chrono::day{1U + input.byte() % 28U}};
    const std::string_view text = input.rest();

    const counter::PanelIdentity identity = counter::read_panel_identity(text, today);
    check_name(identity.nom, text);
    check_name(identity.prenom, text);
    if (identity.age) {
        check(*identity.age >= 0 && *identity.age <= 129, "an age lies in 0..129");
    }
    if (identity.dob) {
        check(identity.dob->ok(), "a birth date is a real date");
        const int age = counter::age_on(*identity.dob, today);
        check(age >= 0 && age <= 129, "a birth date is that of someone aged 0 to 129");
    }
    (void)counter::etat_encart(text, identity.nom, identity.prenom, identity.age, identity.dob);
    // The lines of the part of the text the readers read.
    const std::string_view read = velmora::core::utf8_prefix(text, counter::MAX_PANEL_TEXT_BYTES);
    for (const QString& line : counter::split_lines(QString::fromUtf8(read.data(), static_cast<qsizetype>(read.size())))) {
        const std::string bytes = line.toStdString();
        (void)counter::age_from_ans(bytes, true);
        if (const auto dob = counter::dob4_from_line(bytes, today)) {
            check(dob->ok(), "a line's birth date is a real date");
        }
    }
    return 0;
}

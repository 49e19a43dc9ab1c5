// The prescriber memory bon_vaccin.json read from any bytes, and any text remembered in it. Properties:
// - reading never throws; a file over its cap gives the empty prescriber;
// - each text read or written is stripped and holds at most 120 characters: exactly Python's
//   text.strip()[:120] of the value, whose cut is made before the whole value is converted, with a byte order
//   mark left at the start by the strip stripped too (a text that began with one would lose it when converted);
// - what is written reads back the same way, as the stripped and cut texts it holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>
#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/unicode_text.h"
#include "fuzz_support.h"
#include "vouchers/prescripteur.h"

namespace {

namespace vouchers = velmora::vouchers;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder& scratch()
{
    static const velmora::fuzz::ScratchFolder folder("bon_vaccin");
    return folder;
}

// text.strip()[:120], converting the whole text (counted on the text itself: a round trip through UTF-32 would
// drop a leading U+FEFF as a byte order mark). A U+FEFF the strip leaves at the start is dropped and the rest
// stripped again, as the conversion of the stripped text as a whole would: the text loses its whole leading run
// of blanks and marks, found in one pass (a strip per mark would cost the text's length once per mark).
std::string strip_then_cut(std::string_view text)
{
    const QString converted = velmora::core::qstring(text);
    qsizetype first = 0;
    while (first < converted.size()
           && (velmora::core::is_python_space(converted.at(first)) || converted.at(first) == QChar(0xFEFF))) {
        ++first;
    }
    const QString stripped = velmora::core::python_trimmed(converted.mid(first));
    qsizetype end = 0;
    for (std::size_t seen = 0; end < stripped.size() && seen < static_cast<std::size_t>(vouchers::PRESCRIPTEUR_MAX);
         ++seen) {
        end += stripped.at(end).isHighSurrogate() && end + 1 < stripped.size() && stripped.at(end + 1).isLowSurrogate()
            ? 2
            : 1;
    }
    return stripped.left(end).toStdString();
}

// Valid UTF-8 of at most 120 characters without white space at its start, nor at its end unless it was cut there.
bool is_bounded_and_stripped(const std::string& text)
{
    const QString converted = velmora::core::qstring(text);
    const std::size_t points = converted.toStdU32String().size();
    const bool cut = points == static_cast<std::size_t>(vouchers::PRESCRIPTEUR_MAX);
    return points <= static_cast<std::size_t>(vouchers::PRESCRIPTEUR_MAX) && converted.toStdString() == text
        && (converted.isEmpty() || !velmora::core::is_python_space(converted.front()))
        && (cut || velmora::core::python_trimmed(converted) == converted);
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::string_view bytes = text_input.text();
    const std::filesystem::path file = scratch().path() / "bon_vaccin.json";

    velmora::fuzz::write_bytes(file, bytes);
    const vouchers::Prescripteur read = vouchers::charger_prescripteur(file);
    if (bytes.size() > vouchers::PRESCRIPTEUR_FICHIER_MAX) {
        check(read == vouchers::Prescripteur{}, "a file over its cap gives the empty prescriber");
    }
    check(is_bounded_and_stripped(read.prescripteur) && is_bounded_and_stripped(read.identifiant),
          "the texts read are stripped and cut");

    // The input as a value typed in the voucher: the cut made before converting is the plain one.
    const vouchers::Prescripteur typed{std::string(bytes), std::string(bytes.substr(0, bytes.size() / 2))};
    const std::string text = vouchers::texte_prescripteur(typed);
    const nlohmann::json written = velmora::core::parse_json(text);
    check(written.is_object() && written.size() == 2, "the file text is one object of two members");
    check(written.value("prescripteur", std::string("<none>")) == strip_then_cut(typed.prescripteur)
              && written.value("identifiant", std::string("<none>")) == strip_then_cut(typed.identifiant),
          "each text is the stripped value's first 120 characters");
    check(text.find_first_not_of("\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2a\x2b\x2c\x2d\x2e\x2f"
                                 "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~")
              == std::string::npos,
          "the file text is printable ASCII");

    velmora::fuzz::write_bytes(file, text);
    const std::string held = written.value("prescripteur", std::string());
    const std::string held_id = written.value("identifiant", std::string());
    check(vouchers::charger_prescripteur(file) == vouchers::Prescripteur{strip_then_cut(held), strip_then_cut(held_id)},
          "what is written reads back");
    return 0;
}

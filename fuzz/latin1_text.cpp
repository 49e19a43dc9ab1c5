// Any text reduced to Latin-1 for the forms and vouchers written in WinAnsi. Properties:
// - the reduced text is Latin-1, and reduces to itself;
// - every Latin-1 character of the composed text is kept, in its order (accents, ß, Æ, the blanks);
// - no Latin letter is dropped: each one beyond Latin-1 gives at least one character, alone and in the text;
// - the WinAnsi bytes are the reduced text's, one byte per character.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include <QChar>
#include <QString>

#include "core/latin1_text.h"
#include "core/unicode_forms.h"
#include "core/unicode_text.h"
#include "fuzz_support.h"

namespace {

using velmora::fuzz::check;
namespace core = velmora::core;

bool is_latin1(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* data, std::size_t size)
{
    const velmora::fuzz::TextInput input(data, size);
    const QString text = core::qstring(input.text());
    const QString reduced = core::latin1_reduced(text);

    check(is_latin1(reduced), "the reduced text is Latin-1");
    check(core::latin1_reduced(reduced) == reduced, "a Latin-1 text reduces to itself");

    // The Latin-1 characters of the composed text come out in order; each Latin letter beyond gives at least one
    // character, so the reduced text is at least as long as both together.
    const std::u32string composed = core::normalized(text, QString::NormalizationForm_C).toStdU32String();
    qsizetype at = 0;
    std::size_t least = 0;
    std::set<char32_t> letters_beyond;
    for (const char32_t c : composed) {
        if (c <= 0xFF) {
            while (at < reduced.size() && reduced.at(at).unicode() != c) {
                ++at;
            }
            check(at < reduced.size(), "every Latin-1 character is kept in its order");
            ++at;
            ++least;
        } else if (QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin) {
            letters_beyond.insert(c);
            ++least;
        }
    }
    check(static_cast<std::size_t>(reduced.size()) >= least, "no Latin letter of the text is dropped");
    for (const char32_t c : letters_beyond) {
        check(!core::latin1_reduced(QString::fromUcs4(&c, 1)).isEmpty(), "no Latin letter is dropped");
    }

    const std::string bytes = core::latin1_bytes(input.text());
    check(bytes == reduced.toLatin1().toStdString(), "the WinAnsi bytes are the reduced text's");
    return 0;
}

#pragma once

// Text reduced to the characters Latin-1 (ISO 8859-1) holds, for the writers whose font or encoding has nothing
// else: the official forms' and the vouchers' Helvetica in WinAnsi. A name must keep every letter there, so a
// Latin letter Latin-1 lacks is never dropped: it is written in its nearest Latin-1 spelling.

#include <string>
#include <string_view>

#include <QString>

namespace velmora::core {

// The text composed (NFC), then, character by character:
//   - a character Latin-1 holds stays as it is (É, Ç, Ë, Ô, ß, Æ, the blanks and the signs);
//   - a letter or a digit beyond Latin-1 is written as the Latin-1 characters of its compatibility decomposition
//     (NFKD), its accents left out (Ğ -> G, ễ -> e, Ǣ -> Æ, ﬃ -> ffi, Ｌ -> L, Ǳ -> DZ, ŉ -> 'n, Ŀ -> L·), each part
//     still beyond Latin-1 in its Latin-ASCII transliteration by ICU (Ł -> L, Đ -> D, Ɓ -> B, Ɛ -> E, ƒ -> f,
//     Œ -> OE, œ -> oe, ẞ -> SS);
//   - a Latin letter neither gives anything for becomes the ASCII letter ICU's root collation sorts it with or
//     after, in its case (Ɔ -> O, ɔ -> o, ə -> e, ʃ -> s); of those sorted after the alphabet, a z or an ezh
//     (sorted before the thorn) becomes z and every other an apostrophe, never a letter the name lacks: a glottal
//     stop, saltillo, ain or click (Baꞌa -> Ba'a, Haʔa -> Ha'a, ǃXóõ -> 'Xóõ), and the rare wynn, tone letters and
//     medieval abbreviations;
//   - a run of letters of another script is first spelled in Latin letters by ICU's Any-Latin transliteration
//     (Иван -> Ivan, Ελένη -> Elénē, 李 -> lǐ), a letter it leaves in its script by the first of ICU's other Latin
//     transliterations that spells it (Нұрсұлтан -> Nursultan, Ң -> NG), then reduced as above;
//   - everything else (emoji, symbols, a letter no ICU transliteration spells in Latin, a combining mark left
//     alone) is dropped: src/core/README.md lists those letters.
QString latin1_reduced(const QString& text);
std::string latin1_reduced_utf8(std::string_view utf8);

// The UTF-8 text reduced as latin1_reduced does, as Latin-1 bytes, one per character: what a content stream in
// WinAnsi receives.
std::string latin1_bytes(std::string_view utf8);

} // namespace velmora::core

#pragma once

// Text reduced to the characters Latin-1 (ISO 8859-1) holds, for the writers whose font or encoding has nothing
// else: the official forms' and the vouchers' Helvetica in WinAnsi. A name must keep every letter there, so a
// letter Latin-1 lacks is never dropped: it becomes its nearest Latin-1 letter.

#include <string>
#include <string_view>

#include <QString>

namespace velmora::core {

// The text composed (NFC), then, character by character:
//   - a character Latin-1 holds stays as it is (É, Ç, Ë, Ô, ß, Æ);
//   - a letter without a decomposition that registers meet takes its letter from a short table (Ł -> L, ł -> l,
//     Đ -> D, ı -> i, Ħ -> H, ŉ -> 'n, Œ -> OE, ẞ -> SS, ...);
//   - any other character whose decomposed form (NFD) starts with a letter Latin-1 holds becomes that letter
//     (Ğ -> G, ễ -> e, Ș -> S, Ř -> R, Ā -> A, Ǣ -> Æ);
//   - everything else (emoji, symbols, letters of other scripts, a combining mark left alone) is dropped.
QString latin1_reduced(const QString& text);
std::string latin1_reduced_utf8(std::string_view utf8);

// The UTF-8 text reduced as latin1_reduced does, as Latin-1 bytes, one per character: what a content stream in
// WinAnsi receives.
std::string latin1_bytes(std::string_view utf8);

} // namespace velmora::core

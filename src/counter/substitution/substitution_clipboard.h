#pragma once

// The barcode that a substitution notice puts on the clipboard, so that the pharmacist adds the proposed
// product to the basket with Ctrl+V. The rule is never to paste a doubtful code: copying nothing is better than
// selling something else.

#include <functional>
#include <string>

#include <QString>

#include <nlohmann/json.hpp>

namespace velmora::counter {

// Puts a text on the clipboard; throws (a standard exception, with the reason) when it cannot.
using ClipboardWriter = std::function<void(const QString& text)>;

// The text clipboard of the running GUI application. Refuses (throws) without a GUI application, without a
// clipboard, or off the GUI thread.
ClipboardWriter qt_clipboard_writer();

// The code as text (Python's str(); an unset code gives ""), keeping only its decimal digits (of any script):
// the result when it holds exactly 13 of them, else "". The check digit is not verified.
std::string _normalize_barcode(const nlohmann::json& code);

// The candidate whose barcode is meant, or an empty object. Only the elements of `candidates` that are objects
// count. When any candidate carries an `action` (the contract regime), the first whose action is exactly
// "propose", or none; otherwise the first `preferred` candidate, else the first one.
nlohmann::json _substitution_copy_target(const nlohmann::json& trigger);

// Puts the normalised code on the clipboard and returns it; "" (clipboard untouched) when the code is not a
// usable barcode. A clipboard failure is logged ("[SUBSTITUTION] Copie presse-papiers impossible: ...") and
// gives "". Never throws.
std::string _copy_barcode_to_clipboard(const nlohmann::json& code, const ClipboardWriter& writer);
// The same on the GUI application's clipboard (GUI thread only).
std::string _copy_barcode_to_clipboard(const nlohmann::json& code);

} // namespace velmora::counter

#pragma once

// An error's text for a person or a log line: the one way the program says a std::error_code, always in UTF-8, in
// the program's French or in the system's own words. std::error_code::message() gives the C runtime's words
// instead: in English on this machine ("Operation not permitted"), and on Windows in the ANSI code page (garbled
// once read as UTF-8) or "Unknown error" for a code the runtime has no text for. `layering.error_texts`
// (scripts/check_error_texts.py) refuses message() anywhere else in src/ and app/.
//
// - The system's codes (std::system_category): on Windows the system's own message, in the system's language
//   (FormatMessageW, platform/win32/win32_error_text.cpp); on this machine, where they are errno values, as the C
//   runtime's codes below (posix_error_text.cpp).
// - The C runtime's codes (std::generic_category: errno, std::errc): the program's own French words for those a
//   file, a folder or a connection meets, else a French line naming the code's number.
// - Any other category (the program's own refusals among them) says its own words: its message().

#include <string>
#include <system_error>

namespace velmora::core {

// One line, never empty.
std::string error_text(const std::error_code& error);

// The program's own French words for a C runtime's error number (errno, std::errc), else "erreur système n° <n>".
std::string errno_text(int code);

// The system's words for a code of std::system_category, one line of UTF-8 (each system's own form).
std::string system_code_text(int code);

} // namespace velmora::core

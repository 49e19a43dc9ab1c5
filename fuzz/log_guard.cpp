// The log guard's redaction on any line. Properties:
// - an identity pair's value never reaches the output, however long it is: a value tens of thousands of
//   characters long that wears the pattern engine out must not pass through as it was;
// - a line without any identity key comes back byte for byte;
// - the record shape filter writes any line as one record: every line break it keeps is followed by the
//   continuation mark, no other control, separator or bidirectional character is left, the text stays valid UTF-8
//   within its bound, and what it keeps is the start of the line as core::one_line writes it.
// The input gives the key, the separator, a value made of letters, blanks and hyphens, how many times the value is
// repeated (up to about a hundred thousand characters) and a free text around the pair.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "core/text_cap.h"
#include "fuzz_support.h"
#include "infra/log_guard.h"
#include "infra/log_record_shape.h"

namespace {

constexpr std::array<std::string_view, 8> IDENTITY_KEYS = {"nom", "prenom", "Prénom", "dob", "NIR", "patient",
                                                         "date_naissance", "identite"};
constexpr std::array<std::string_view, 4> SEPARATORS = {"=", ": ", " = ", "\":\""};

// A value of letters, blanks and hyphens, never blank at its ends.
std::string name_value(std::string_view bytes)
{
    std::string value;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b % 8 == 0 && !value.empty() && value.back() != ' ') {
            value.push_back(' ');
        } else if (b % 8 == 1) {
            value.push_back('-');
        } else {
            value.push_back(static_cast<char>((b % 2 == 0 ? 'a' : 'A') + (b / 8) % 26));
        }
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '-')) {
        value.pop_back();
    }
    return "X" + value;
}

bool holds_identity_key(std::string_view line)
{
    const QString folded = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).toCaseFolded();
    for (const auto key : {"nom", "prenom", "prénom", "patient", "full_name", "beneficiaire", "titulaire",
                           "identite", "identity", "dob", "naissance", "birth_date", "nir"}) {
        if (folded.contains(QString::fromUtf8(key))) {
            return true;
        }
    }
    return false;
}

// Whether `text` is well-formed UTF-8 free of the characters that break a line or reorder it, but for the line
// feeds the caller checks.
bool one_record_text(std::string_view text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (decoded.toUtf8() != QByteArray(text.data(), static_cast<qsizetype>(text.size()))) {
        return false;
    }
    for (const char32_t c : decoded.toStdU32String()) {
        if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029
            || velmora::core::is_bidi_control(c)) {
            return false;
        }
    }
    return true;
}

void check_shaped(std::string_view line, std::size_t max_bytes)
{
    using velmora::fuzz::check;
    const std::string shaped = velmora::infra::shaped_record(line, max_bytes);
    check(one_record_text(shaped), "a shaped record holds no control but its marked line breaks");
    const std::string line_break = "\n" + std::string(velmora::infra::CONTINUATION_MARK);
    std::string as_one_line;
    for (std::size_t at = 0; at < shaped.size();) {
        if (shaped[at] == '\n') {
            check(std::string_view(shaped).substr(at).starts_with(line_break), "every line break is marked");
            as_one_line += "\\n";
            at += line_break.size();
        } else {
            as_one_line += shaped[at++];
        }
    }
    constexpr std::string_view LONGEST_MARK = "\u2026 (18446744073709551615 octets)";
    check(shaped.size() <= max_bytes + LONGEST_MARK.size(), "a shaped record stays within its bound");
    std::string unix_lines(line);
    for (std::size_t at = unix_lines.find("\r\n"); at != std::string::npos; at = unix_lines.find("\r\n", at)) {
        unix_lines.erase(at, 1);
    }
    const std::string whole = velmora::core::one_line(unix_lines);
    const std::size_t mark = as_one_line.rfind("\u2026 (");
    const bool cut = mark != std::string::npos && as_one_line.ends_with(" octets)") && whole != as_one_line;
    const std::string_view kept = cut ? std::string_view(as_one_line).substr(0, mark) : as_one_line;
    check(cut ? std::string_view(whole).starts_with(kept) : whole == kept, "a shaped record keeps the line's start");
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    using velmora::fuzz::contains;
    velmora::fuzz::FuzzInput input(data, size);
    const std::string_view key = IDENTITY_KEYS[input.byte() % IDENTITY_KEYS.size()];
    const std::string_view separator = SEPARATORS[input.byte() % SEPARATORS.size()];
    const std::size_t times = 1 + input.number(4000);
    const std::string value = name_value(input.field());
    const std::string_view around = input.rest();

    // The value repeated, as one long name: its pieces joined by a hyphen.
    std::string long_value = value;
    while (long_value.size() < 100000 && long_value.size() < value.size() * times) {
        long_value += "-" + value;
    }
    const std::string line = "[T06] patient " + std::string(key) + std::string(separator) + long_value + " ok";
    const std::string redacted = velmora::infra::redact(line);
    if (value.size() >= 4) {
        check(!contains(redacted, value), "an identity value never reaches the log");
    }

    const std::string free_line(around);
    const std::string free_redacted = velmora::infra::redact(free_line);
    if (!holds_identity_key(free_line)) {
        check(free_redacted == free_line, "a line without an identity key is kept byte for byte");
    }

    check_shaped(free_line, velmora::infra::RECORD_MAX_BYTES);
    check_shaped(free_line, free_line.size() / 2);
    check_shaped(redacted, redacted.size() / 3);
    return 0;
}

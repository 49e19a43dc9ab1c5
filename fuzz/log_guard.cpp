// The log guard's redaction on any line. Properties:
// - an identity pair's value never reaches the output, however long it is: a value tens of thousands of
//   characters long that wears the pattern engine out must not pass through as it was;
// - a line without any identity key comes back byte for byte.
// The input gives the key, the separator, a value made of letters, blanks and hyphens, how many times the value is
// repeated (up to about a hundred thousand characters) and a free text around the pair.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "fuzz_support.h"
#include "infra/log_guard.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* given, std::size_t given_size)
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
    return 0;
}

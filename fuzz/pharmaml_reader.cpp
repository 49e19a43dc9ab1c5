// RarAzuvuv's PharmaML telecom log text read into records. Properties:
// - reading never fails on the content of the text;
// - every record's stamp lies in the window asked for;
// - every field keeps to its form: key texts of ASCII letters, digits, "_", ".", ":", "-" and the blank; a product
//   code of 1 to 16 digits; a line number without leading zeros; a status among its four values; a return code of
//   at most 8 characters; a quantity only on a request line.
// The first bytes choose the window; the rest is the log text.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <QString>

#include "fuzz_support.h"
#include "rarazuvuv/pharmaml_telecom_reader.h"

namespace {

bool is_key_text(const std::string& text)
{
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '.' || c == ':' || c == '-' || c == ' ';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool is_digits(const std::string& text, std::size_t min, std::size_t max)
{
    if (text.size() < min || text.size() > max) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

int velmora::fuzz::text_reader_input(const std::uint8_t* given, std::size_t given_size)
{
    const velmora::fuzz::TextInput text_input(given, given_size);
    const std::uint8_t* const data = text_input.data();
    const std::size_t size = text_input.size();
    using velmora::fuzz::check;
    namespace rz = velmora::rarazuvuv;
    velmora::fuzz::FuzzInput input(data, size);
    const std::uint8_t window = input.byte();
    std::int64_t start = std::numeric_limits<std::int64_t>::min();
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
    if (window != 0) {
        // Around 2024-01-02 (1704153600), in steps of a few hours.
        start = 1704153600 + (static_cast<std::int64_t>(window & 0x0FU) - 8) * 20000;
        end = start + static_cast<std::int64_t>(window >> 4U) * 20000;
    }
    const std::string_view bytes = input.rest();
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    for (const rz::PharmaMLRecord& record : rz::detail::_records(text, start, end)) {
        check(record.stamp >= start && record.stamp < end, "a record's stamp lies in the window");
        const rz::PharmaMLKey& key = record.key;
        check(is_key_text(key.operator_code) && is_key_text(key.depot) && is_key_text(key.reference),
              "key texts keep to their characters");
        check(is_digits(key.ean, 1, 16), "a product code is 1 to 16 digits");
        check(key.line_number.empty() || key.line_number == "0" ||
                  (is_digits(key.line_number, 1, 9) && key.line_number.front() != '0'),
              "a line number is written without leading zeros");
        const rz::PharmaMLFields& fields = record.fields;
        if (record.is_request) {
            check(fields.status.empty() && fields.return_code.empty(), "a request line carries no answer");
        } else {
            check(!fields.quantity, "a reply line carries no quantity");
            check(fields.status == "available" || fields.status == "unavailable" ||
                      fields.status == "deferred_or_promised" || fields.status == "inconclusive",
                  "a status is one of four");
            check(QString::fromStdString(fields.return_code).size() <= 8, "a return code holds at most 8 characters");
        }
    }
    (void)rz::is_telecom_log_name(bytes);
    return 0;
}

// The receipt printer's text preparation on any bytes. Properties:
// - encode_cp850 gives one byte per code point, each code point the code page holds as itself and every other
//   one as "?": decoding the bytes with the code page gives the text back where the code page can hold it;
// - sanitize_for_cp850 gives valid UTF-8 and is idempotent;
// - utf8_substr gives the code points asked for, and UTF-8 decoding then encoding keeps a valid text as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>

#include "fuzz_support.h"
#include "ticket_printer/text.h"

namespace {

bool cp850_holds(char32_t c)
{
    if (c < 0x80) {
        return true;
    }
    const auto& high = velmora::ticket_printer::CP850_HIGH_HALF;
    return std::find(high.begin(), high.end(), static_cast<char16_t>(c)) != high.end() && c <= 0xFFFF;
}

char32_t cp850_decoded(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x80 ? static_cast<char32_t>(value) : velmora::ticket_printer::CP850_HIGH_HALF[value - 0x80U];
}

bool is_valid_utf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return decoded.toUtf8().toStdString() == text && !decoded.contains(QChar::ReplacementCharacter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;
    namespace tp = velmora::ticket_printer;
    velmora::fuzz::FuzzInput input(data, size);
    const std::size_t start = input.byte() % 32;
    const std::size_t count = input.byte() % 32;
    const std::string text(input.rest());

    const std::u32string code_points = tp::to_code_points(text);
    const std::string encoded = tp::encode_cp850(text);
    check(encoded.size() == code_points.size(), "one byte per code point");
    check(encoded.size() == tp::utf8_length(text), "utf8_length counts the printed columns");
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char32_t expected = cp850_holds(code_points[i]) ? code_points[i] : U'?';
        check(cp850_decoded(encoded[i]) == expected, "each code point is itself or \"?\"");
    }

    const std::string sanitized = tp::sanitize_for_cp850(text);
    check(tp::sanitize_for_cp850(sanitized) == sanitized, "sanitising is idempotent");
    check(tp::to_utf8(tp::to_code_points(sanitized)) == sanitized, "sanitised text is valid UTF-8");

    const std::string slice = tp::utf8_substr(text, start, count);
    const std::size_t available = code_points.size() > start ? code_points.size() - start : 0;
    check(tp::utf8_length(slice) == std::min(count, available), "a slice holds the code points asked for");
    if (available > 0 && count > 0) {
        check(tp::to_code_points(slice) == code_points.substr(start, count), "a slice holds the text's code points");
    }
    if (is_valid_utf8(text)) {
        check(tp::to_utf8(code_points) == text, "valid UTF-8 decodes and encodes to itself");
    }
    return 0;
}

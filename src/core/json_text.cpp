/*
 * Writes a JSON value as text byte for byte in the manner of Python's json.dumps. The public
 * functions hand their value to dump_with, which makes a Writer for that one call and walks the
 * value recursively from level 0, appending to a single string. The level passed down the
 * recursion sets both the indentation and the point where nesting is cut off. Keys and string
 * values share one escaping routine, which takes a shorter path for pure ASCII.
 */
#include "core/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <QString>
#include <QStringDecoder>

#include "core/json_read.h"
#include "core/values.h"

namespace velmora::core {
namespace {

using value_t = nlohmann::json::value_t;

void append_hex4(std::string& out, unsigned value)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.push_back(HEX[(value >> shift) & 0xF]);
    }
}

// The short escape of an ASCII character, or nullptr when it has none.
const char* short_escape(char c)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    default:
        return nullptr;
    }
}

// Also receives the single bytes of UTF-8 text. The unsigned cast matters there: where char is
// signed, a byte such as 0xc3 is negative and would pass for a control character. DEL goes through
// unescaped, so callers that want it escaped must catch it first.
void append_ascii_char(std::string& out, char c)
{
    if (const char* escape = short_escape(c)) {
        out += escape;
    } else if (static_cast<unsigned char>(c) < 0x20) {
        append_hex4(out, static_cast<unsigned char>(c));
    } else {
        out.push_back(c);
    }
}

bool is_ascii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The UTF-16 text of UTF-8 bytes, bytes that are not UTF-8 as U+FFFD. Unlike QString::fromUtf8, a leading
// U+FEFF is kept: it is a character of the value here, not a byte-order mark.
QString utf16_of(const std::string& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

void append_string(std::string& out, const std::string& text, bool ensure_ascii)
{
    out.push_back('"');
    // ASCII is already valid UTF-8 and needs no trip through UTF-16.
    if (is_ascii(text)) {
        for (const char c : text) {
            if (ensure_ascii && c == '\x7f') {
                append_hex4(out, 0x7F);
            } else {
                append_ascii_char(out, c);
            }
        }
    } else if (ensure_ascii) {
        // UTF-16 units give the surrogate pairs that \u escapes need.
        for (const QChar unit : utf16_of(text)) {
            const char16_t u = unit.unicode();
            if (u < 0x7F) {
                append_ascii_char(out, static_cast<char>(u));
            } else {
                append_hex4(out, u);
            }
        }
    } else {
        // Round trip through Qt replaces bytes that are not valid UTF-8 with U+FFFD.
        const QByteArray valid = utf16_of(text).toUtf8();
        for (const char c : valid) {
            append_ascii_char(out, c);
        }
    }
    out.push_back('"');
}

// NaN and the infinities are Python's spellings, not standard JSON: parse_json refuses a text that
// holds them.
void append_float(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "Infinity" : "-Infinity";
    } else {
        out += py_float_text(value);
    }
}

// Holds the output of one dump. The options are kept by reference, so they must outlive the
// Writer.
class Writer {
public:
    // An indent of 0 still breaks lines, because the line breaks depend on options.indent having a
    // value while indent_ just counts spaces. The default separator is recognised by its text, so
    // a caller who sets ", " explicitly along with an indent gets "," too.
    explicit Writer(const JsonTextOptions& options)
        : options_(options)
        , indent_(options.indent ? std::max(*options.indent, 0) : 0)
        , item_separator_(options.indent && options.item_separator == ", " ? "," : options.item_separator)
    {
    }

    template <class Json>
    void write(const Json& value, int level)
    {
        switch (value.type()) {
        case value_t::null:
        case value_t::discarded:
            out_ += "null";
            return;
        case value_t::boolean:
            out_ += value.template get<bool>() ? "true" : "false";
            return;
        case value_t::number_integer:
            out_ += std::to_string(value.template get<std::int64_t>());
            return;
        case value_t::number_unsigned:
            // Kept apart from the signed case: a value above the int64 maximum would come out
            // negative there.
            out_ += std::to_string(value.template get<std::uint64_t>());
            return;
        case value_t::number_float:
            append_float(out_, value.template get<double>());
            return;
        case value_t::string:
            append_string(out_, value.template get_ref<const std::string&>(), options_.ensure_ascii);
            return;
        case value_t::binary: {
            const auto& bytes = value.get_binary();
            // Bytes 1 and 255 become the array [1, 255], written at the same level so that the
            // depth limit and indentation apply as to any array.
            write(Json(typename Json::array_t(bytes.begin(), bytes.end())), level);
            return;
        }
        case value_t::array:
        case value_t::object:
            // The level counts the containers already open, so 64 nested arrays are written and
            // the 65th becomes null. The test comes before the one for emptiness: an empty array
            // at that depth is null as well.
            if (static_cast<std::size_t>(level) >= MAX_JSON_DEPTH) {
                out_ += "null";
            } else if (value.is_array()) {
                write_array(value, level);
            } else {
                write_object(value, level);
            }
            return;
        }
    }

    std::string take() { return std::move(out_); }

private:
    // Here the level is the item's own, one more than its container's. The separator goes before
    // the line break, so no line ends in a stray blank when the default separator is shortened.
    void open_item(bool first, int level)
    {
        if (!first) {
            out_ += item_separator_;
        }
        if (options_.indent) {
            out_.push_back('\n');
            out_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(level), ' ');
        }
    }

    // Takes the container's level, which lines the bracket up with the line that opened it. With
    // indent 2, the items of the outermost array stand at two spaces and its closing bracket at
    // none.
    void close_container(char bracket, int level)
    {
        if (options_.indent) {
            out_.push_back('\n');
            out_.append(static_cast<std::size_t>(indent_) * static_cast<std::size_t>(level), ' ');
        }
        out_.push_back(bracket);
    }

    template <class Json>
    void write_array(const Json& value, int level)
    {
        if (value.empty()) {
            out_ += "[]";
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& item : value) {
            open_item(first, level + 1);
            first = false;
            write(item, level + 1);
        }
        close_container(']', level);
    }

    template <class Json>
    void write_object(const Json& value, int level)
    {
        if (value.empty()) {
            out_ += "{}";
            return;
        }
        // Pointers spare a copy of each subtree and let the members be sorted while the const
        // value keeps its order. They stay valid because nothing alters the object during the
        // walk.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        // Matters for ordered_json, which keeps insertion order; nlohmann::json already holds its
        // keys sorted. Strings compare by unsigned byte, so "z" (0x7a) comes before "é" (0xc3
        // 0xa9).
        if (options_.sort_keys) {
            // Byte order of UTF-8 is code-point order, as Python sorts str keys.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        out_.push_back('{');
        bool first = true;
        for (const auto& [key, item] : members) {
            open_item(first, level + 1);
            first = false;
            append_string(out_, *key, options_.ensure_ascii);
            out_ += options_.key_separator;
            write(*item, level + 1);
        }
        close_container('}', level);
    }

    const JsonTextOptions& options_;
    const int indent_;
    const std::string item_separator_;
    std::string out_;
};

template <class Json>
std::string dump_with(const Json& value, const JsonTextOptions& options)
{
    Writer writer(options);
    writer.write(value, 0);
    // Moves the text out, which leaves the Writer spent.
    return writer.take();
}

} // namespace

// Has its own overload because converting to nlohmann::json would lose the key order.
std::string dump_json(const nlohmann::ordered_json& value, const JsonTextOptions& options)
{
    return dump_with(value, options);
}

std::string dump_json(const nlohmann::json& value, const JsonTextOptions& options)
{
    return dump_with(value, options);
}

// The temporary options live until the return expression is complete, long enough for the
// reference the Writer keeps.
std::string dump_json_compact(const nlohmann::ordered_json& value)
{
    return dump_with(value, compact_text());
}

std::string dump_json_compact(const nlohmann::json& value)
{
    return dump_with(value, compact_text());
}

} // namespace velmora::core

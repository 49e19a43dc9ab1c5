#pragma once

// RarAzuvuv's PharmaML telecom logs (`pml.log` and its rotations in its TELECOM folder), read into one record per
// product line of each logged availability request (REQ_INFO_PRODUIT) or reply (REP_INFO_PRODUIT).
//
// A logged message is a header line ("== ... == 02/01/2024 10:00:00.123 ... Request XML-body:") followed by its
// CSRP envelope. The envelope is parsed with namespaces, with only the predefined entities and character
// references: a document type or entity declaration makes it unparseable, and nothing is ever expanded or
// fetched. Header dates are local times of the workstation. Nothing here keeps state, logs or writes.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace velmora::rarazuvuv {

// Longest stretch of text, in characters, searched for one envelope after its header line.
inline constexpr std::size_t MAX_XML = 2'000'000;
// Most bytes read from the end of one log.
inline constexpr std::size_t MAX_FILE_BYTES = 33'554'432;
// The CSRP namespaces, in the braced form of a qualified element name.
inline constexpr std::string_view ENV = "{urn:x-csrp:fr.csrp.protocole:enveloppe}";
inline constexpr std::string_view MSG = "{urn:x-csrp:fr.csrp.protocole:message}";

// The identity of one product line of one exchange; a request line and the reply line that answers it have
// equal keys. Every text holds only ASCII letters, digits, "_", ".", ":", "-" and the blank.
struct PharmaMLKey {
    std::string operator_code{}; // the wholesaler's PharmaML code (receiver of a request, sender of a reply)
    std::string depot{};         // the wholesaler's depot identifier; may be empty
    std::string reference{};     // the request's reference
    std::string line_number{};   // the request line's number, decimal without leading zeros
    std::string ean{};           // the line's product code, 1 to 16 digits

    auto operator<=>(const PharmaMLKey&) const = default;
};

// What a line says beyond its key: `quantity` for a request line; the other three for a reply line.
struct PharmaMLFields {
    std::optional<std::int64_t> quantity{};
    std::string status{};          // "available", "unavailable", "deferred_or_promised" or "inconclusive"
    std::string return_code{};     // at most 8 characters; may be empty
    std::string replacement_ean{}; // may be empty

    bool operator==(const PharmaMLFields&) const = default;
};

struct PharmaMLRecord {
    PharmaMLKey key{};
    bool is_request = false;
    // The header's local date and time, in seconds since 1970-01-01 UTC.
    std::int64_t stamp = 0;
    PharmaMLFields fields{};

    bool operator==(const PharmaMLRecord&) const = default;
};

// True when the whole file name is a telecom log name: "pml.log", "pml.l" and two digits, or "pml.log." and
// digits, in any case.
bool is_telecom_log_name(std::string_view file_name);

namespace detail {

// `value` trimmed when it holds at most `limit` characters among ASCII letters, digits, "_", ".", " " and "-";
// else the empty text. Nothing counts as empty.
std::string _code(const std::optional<QString>& value, int limit = 32);
// `value` itself when it is 1 to 16 ASCII digits, untrimmed; else the empty text.
std::string _ean(const std::optional<QString>& value);
// The number of 1 to 9 ASCII digits, untrimmed, written without leading zeros ("007" gives "7"); else empty.
std::string _line_number(const std::optional<QString>& value);

// The last `max_bytes` bytes of the log decoded to text: UTF-16 (little- or big-endian, by the file's first
// two bytes, the start then rounded down to an even offset), else UTF-8 with or without its byte-order mark.
// Undecodable bytes become U+FFFD; leading U+FEFF are removed. Throws std::filesystem::filesystem_error when the
// file cannot be opened or read.
QString _read_log(const std::filesystem::path& path, std::size_t max_bytes = MAX_FILE_BYTES);

// The records of the messages whose header stamp lies in [start, end), in the order of the headers and, within
// one envelope, of its lines. Never fails on the content of the text: a bad message is skipped silently.
std::vector<PharmaMLRecord> _records(const QString& text, std::int64_t start, std::int64_t end);

} // namespace detail

} // namespace velmora::rarazuvuv

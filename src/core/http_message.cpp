#include "core/http_message.h"

#include "core/ascii.h"
#include "core/json_read.h"

#include <algorithm>
#include <ostream>

namespace velmora::core {

namespace {

} // namespace

bool is_safe_header_value(std::string_view value)
{
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::string> unsafe_header_name(const HttpHeaders& headers)
{
    const auto unsafe_name_character = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == ':';
    };
    for (const auto& [name, value] : headers.entries()) {
        if (name.empty() || std::ranges::any_of(name, unsafe_name_character) || !is_safe_header_value(value)) {
            return name;
        }
    }
    return std::nullopt;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
    : entries_(entries)
{
}

void HttpHeaders::add(std::string name, std::string value)
{
    entries_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value)
{
    remove(name);
    add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name)
{
    std::erase_if(entries_, [name](const Entry& entry) { return equals_ignoring_case(entry.first, name); });
}

bool HttpHeaders::contains(std::string_view name) const
{
    return std::ranges::any_of(entries_, [name](const Entry& entry) { return equals_ignoring_case(entry.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const
{
    const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
        [name](const Entry& entry) { return equals_ignoring_case(entry.first, name); });
    if (found == entries_.rend()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> HttpHeaders::get_all(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [entry_name, value] : entries_) {
        if (equals_ignoring_case(entry_name, name)) {
            values.push_back(value);
        }
    }
    return values;
}

TlsPolicy TlsPolicy::public_authorities()
{
    return TlsPolicy{};
}

TlsPolicy TlsPolicy::ca_bundle(std::string path)
{
    return TlsPolicy{.mode = Mode::CaBundle, .ca_bundle_path = std::move(path), .fingerprint = {}};
}

TlsPolicy TlsPolicy::pinned(std::string fingerprint)
{
    return TlsPolicy{.mode = Mode::Fingerprint, .ca_bundle_path = {}, .fingerprint = std::move(fingerprint)};
}

std::string_view to_string(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::None: return "none";
    case HttpErrorKind::Connect: return "connect";
    case HttpErrorKind::Timeout: return "timeout";
    case HttpErrorKind::Tls: return "tls";
    case HttpErrorKind::PinMismatch: return "pin-mismatch";
    case HttpErrorKind::Redirect: return "redirect";
    case HttpErrorKind::TooLarge: return "too-large";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::Other: return "other";
    }
    return "other";
}

std::ostream& operator<<(std::ostream& out, HttpErrorKind kind)
{
    return out << to_string(kind);
}

bool HttpResponse::ok() const
{
    return error == HttpErrorKind::None && status >= 200 && status < 300;
}

std::optional<nlohmann::json> HttpResponse::json() const
{
    auto parsed = parse_json(body);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace velmora::core

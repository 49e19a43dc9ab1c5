// The order of version texts (the Uninstall entries themselves are read in platform/uninstall_entries.cpp, which
// the Windows build compiles too).

#include "platform/installed_versions.h"

#include "core/ascii.h"

#include <utility>

#include "core/unicode_text.h"

namespace velmora::platform {

VersionNumber::VersionNumber(std::uint64_t value) : digits_(std::to_string(value)) {}

VersionNumber VersionNumber::from_digits(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    VersionNumber number;
    number.digits_ = first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
    return number;
}

std::strong_ordering VersionNumber::operator<=>(const VersionNumber& other) const
{
    // Without leading zeros, the longer run of digits is the larger number.
    if (const auto by_length = digits_.size() <=> other.digits_.size(); by_length != 0) {
        return by_length;
    }
    return digits_.compare(other.digits_) <=> 0;
}

VersionKey version_key(std::optional<std::string_view> value)
{
    const std::string_view text = value.value_or(std::string_view());
    VersionKey key;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto piece = core::python_trimmed_utf8(text.substr(start, dot == std::string_view::npos
                                                                            ? std::string_view::npos
                                                                            : dot - start));
        key.push_back(core::is_ascii_digits(piece) ? VersionNumber::from_digits(piece)
                                                                     : VersionNumber());
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return key;
}

std::optional<std::string> highest_installed_version(const std::vector<UninstallEntry>& entries,
                                                     std::string_view display_name)
{
    const UninstallEntry* best = nullptr;
    VersionKey best_key;
    for (const auto& entry : entries) {
        if (entry.display_name != display_name || entry.display_version.empty()) {
            continue;
        }
        auto key = version_key(entry.display_version);
        if (best == nullptr || key > best_key) {
            best = &entry;
            best_key = std::move(key);
        }
    }
    return best == nullptr ? std::nullopt : std::optional<std::string>(best->display_version);
}

} // namespace velmora::platform

#pragma once

// The programs Windows lists as installed (the Uninstall keys of HKEY_LOCAL_MACHINE) and the order of their
// version texts. The counter program and the updater both read the installed version of the counter program
// here, so the two never disagree on which entry wins.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace velmora::platform {

// Where Windows lists installed programs, under HKEY_LOCAL_MACHINE, read in the native (64-bit) view: the
// native entries first, then those of 32-bit programs.
inline constexpr std::string_view UNINSTALL_KEY_PATHS[] = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};
inline constexpr std::string_view DISPLAY_NAME_VALUE = "DisplayName";
inline constexpr std::string_view DISPLAY_VERSION_VALUE = "DisplayVersion";

// One subkey of an Uninstall key, its values as stored; `display_version` is empty when the subkey has none.
struct UninstallEntry {
    std::string display_name{};
    std::string display_version{};

    bool operator==(const UninstallEntry&) const = default;
};

// The Uninstall entries of both key paths, in enumeration order. A key path that cannot be opened, a subkey
// that cannot be opened or has no textual "DisplayName", is passed over; a "DisplayVersion" stored as a number
// reads as its decimal text.
std::vector<UninstallEntry> uninstall_entries(const Registry& registry);

// One number of a version key, of any length: its decimal digits without leading zeros ("0" for zero).
class VersionNumber {
public:
    VersionNumber() = default;
    explicit VersionNumber(std::uint64_t value);
    // `digits`: a non-empty run of 0-9; leading zeros are dropped.
    static VersionNumber from_digits(std::string_view digits);

    const std::string& digits() const { return digits_; }
    std::strong_ordering operator<=>(const VersionNumber& other) const;
    bool operator==(const VersionNumber& other) const = default;

private:
    std::string digits_ = "0";
};

// Orders version texts: compared number by number from the left, the first difference deciding, and a key that
// is the beginning of another is the lower one ([1, 2] < [1, 2, 0]).
using VersionKey = std::vector<VersionNumber>;

// The key of a version text: split at every "."; a piece that is, once trimmed, a run of the digits 0-9 gives its
// number, any other piece (empty, "beta", "2a", "-1") gives 0. Never empty: nothing and "" give [0].
VersionKey version_key(std::optional<std::string_view> value);

// The display version of the highest-keyed entry named exactly `display_name` (case and blanks count) with a
// non-empty version, as stored; between equal keys the first entry met stays. Nothing when no entry counts.
std::optional<std::string> highest_installed_version(const std::vector<UninstallEntry>& entries,
                                                     std::string_view display_name);

} // namespace velmora::platform

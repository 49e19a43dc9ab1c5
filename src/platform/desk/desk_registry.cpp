/*
 * Answers registry and version resource queries from two JSON sections of the desk. A registry
 * query normalises the key path, redirects WOW6432Node paths to the 32-bit view, picks the object
 * of that hive and view, and scans its flat list of key paths. No key tree is built, so a parent
 * may exist only because a longer path implies it. The parsed section has to outlive the key list
 * made from it, which holds pointers into it.
 */
#include "platform/desk/desk_registry.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/ascii.h"

namespace velmora::platform {
namespace {

constexpr std::string_view WOW64_FOLDER = "WOW6432NODE";
constexpr std::string_view SOFTWARE_FOLDER = "SOFTWARE";

// A key path for comparison: upper case, no separator at either end.
std::string normalised_key(std::string_view key_path)
{
    // An empty path, or one made only of separators, becomes the empty string, which stands for
    // the root of the hive. "\Software\Acme\" becomes "SOFTWARE\ACME"; doubled separators inside a
    // path are kept.
    const auto first = key_path.find_first_not_of('\\');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = key_path.find_last_not_of('\\');
    return core::ascii_upper(key_path.substr(first, last - first + 1));
}

// Where a key really lives: in HKEY_LOCAL_MACHINE, SOFTWARE\WOW6432Node is the 32-bit view's SOFTWARE, whichever
// view opens it.
std::pair<RegistryView, std::string> resolved(RegistryHive hive, RegistryView view, std::string key)
{
    if (hive != RegistryHive::local_machine) {
        return {view, std::move(key)};
    }
    const std::string prefix = std::string(SOFTWARE_FOLDER) + "\\" + std::string(WOW64_FOLDER);
    // The comparison is exact, so the key must already be normalised. SOFTWARE\WOW6432NODE\ACME
    // becomes SOFTWARE\ACME in the 32-bit view; demanding the separator after the prefix leaves a
    // sibling such as SOFTWARE\WOW6432NODE2 alone.
    if (key == prefix || key.starts_with(prefix + "\\")) {
        return {RegistryView::view_32, std::string(SOFTWARE_FOLDER) + key.substr(prefix.size())};
    }
    return {view, std::move(key)};
}

// The stored keys of one hive and view: {"<key path>": {values} | null}.
nlohmann::json view_section(const Desk& desk, RegistryHive hive, RegistryView view)
{
    const auto registry = desk.section("registry");
    if (!registry.is_object()) {
        return nullptr;
    }
    const std::string_view short_name = hive == RegistryHive::local_machine ? "HKLM" : "HKCU";
    const std::string_view long_name = hive == RegistryHive::local_machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    const std::string_view view_name = view == RegistryView::view_64 ? "64" : "32";
    for (const auto& [name, views] : registry.items()) {
        const auto upper = core::ascii_upper(name);
        // The first object under either spelling of the hive decides: when it lacks the wanted
        // view the result is null, and an entry under the other spelling is not consulted.
        if ((upper == short_name || upper == long_name) && views.is_object()) {
            const auto it = views.find(view_name);
            return it == views.end() ? nlohmann::json() : *it;
        }
    }
    return nullptr;
}

struct StoredKey {
    std::string path;     // as the file spells it, without end separators
    std::string upper;    // normalised
    // Borrowed from the section passed to stored_keys, so it is valid only while that section
    // lives unchanged.
    const nlohmann::json* values = nullptr;
};

// A section that is no object, such as the null of an absent hive or view, gives an empty list.
// Names made only of separators are dropped, so the root itself never has a stored entry.
std::vector<StoredKey> stored_keys(const nlohmann::json& section)
{
    std::vector<StoredKey> keys;
    if (!section.is_object()) {
        return keys;
    }
    for (const auto& [name, values] : section.items()) {
        const auto first = name.find_first_not_of('\\');
        if (first == std::string::npos) {
            continue;
        }
        const auto last = name.find_last_not_of('\\');
        keys.push_back({name.substr(first, last - first + 1), normalised_key(name), &values});
    }
    return keys;
}

// The separator is part of the test so that SOFTWARE\ACMETOOLS does not count as below
// SOFTWARE\ACME. With the empty parent, the root, each stored key is below it.
bool is_below(const StoredKey& key, const std::string& parent)
{
    return parent.empty() || key.upper.starts_with(parent + "\\");
}

// Only strings and non-negative integers convert; a negative number, fraction, boolean, null,
// array or object gives nothing.
std::optional<RegistryValue> value_of(const nlohmann::json& stored)
{
    if (stored.is_string()) {
        return stored.get<std::string>();
    }
    if (stored.is_number_unsigned()) {
        return stored.get<std::uint64_t>();
    }
    if (stored.is_number_integer() && stored.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(stored.get<std::int64_t>());
    }
    return std::nullopt;
}

// A Windows file path for comparison: upper case, "/" read as "\".
std::string normalised_file(std::string_view path)
{
    auto upper = core::ascii_upper(path);
    std::replace(upper.begin(), upper.end(), '/', '\\');
    return upper;
}

std::optional<std::uint32_t> dword_of(const nlohmann::json& block, const char* field)
{
    const auto it = block.find(field);
    if (it == block.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // is_number_integer also holds for unsigned numbers, so they are split off here and compared
    // as unsigned. 4294967295 is accepted, while 4294967296 gives nothing instead of being cut to
    // 0.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= std::numeric_limits<std::uint32_t>::max() ? std::optional(static_cast<std::uint32_t>(value))
                                                                  : std::nullopt;
    }
    const auto value = it->get<std::int64_t>();
    return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max()
        ? std::optional(static_cast<std::uint32_t>(value))
        : std::nullopt;
}

} // namespace

DeskRegistry::DeskRegistry(std::shared_ptr<const DeskSource> source) : source_(std::move(source)) {}

// An existing key without children yields an empty list rather than nullopt, so having a value is
// enough to prove existence.
bool DeskRegistry::key_exists(RegistryHive hive, RegistryView view, std::string_view key_path) const
{
    return subkeys(hive, view, key_path).has_value();
}

std::optional<std::vector<std::string>> DeskRegistry::subkeys(RegistryHive hive, RegistryView view,
                                                             std::string_view key_path) const
{
    const auto desk = source_->current();
    const auto [real_view, key] = resolved(hive, view, normalised_key(key_path));
    const auto section = view_section(*desk, hive, real_view);
    const auto keys = stored_keys(section); // points into `section`

    // The root exists even when the desk has no entry for the hive or view.
    bool exists = key.empty();
    std::vector<std::string> names;
    for (const auto& stored : keys) {
        if (stored.upper == key) {
            exists = true;
            continue;
        }
        if (!is_below(stored, key)) {
            continue;
        }
        exists = true; // an ancestor of a stored key exists too
        // Skips the parent and its separator, then takes the name up to the next separator. For
        // the key SOFTWARE and the path "Software\Acme\Till", start is 9 and end is 13, giving
        // "Acme". The offset is measured on the upper-case key but applied to the original
        // spelling, so both must have the same length.
        const auto start = key.empty() ? 0 : key.size() + 1;
        const auto end = stored.path.find('\\', start);
        auto name = stored.path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto upper = core::ascii_upper(name);
        // Several stored paths can run through one child, perhaps in different case; the first
        // spelling met is the one returned.
        const bool seen = std::any_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return core::ascii_upper(n) == upper; });
        if (!seen) {
            names.push_back(std::move(name));
        }
    }
    if (!exists) {
        return std::nullopt;
    }
    // The 64-bit view of HKEY_LOCAL_MACHINE\SOFTWARE shows the 32-bit view's store as WOW6432Node.
    if (hive == RegistryHive::local_machine && view == RegistryView::view_64
        && key == SOFTWARE_FOLDER
        && subkeys(hive, RegistryView::view_32, SOFTWARE_FOLDER)) {
        // The inner call asks for the 32-bit view, so it cannot enter this branch again.
        names.emplace_back("WOW6432Node");
    }
    // Windows enumerates subkeys in alphabetical order without regard to case.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return core::ascii_upper(a) < core::ascii_upper(b);
    });
    return names;
}

std::optional<RegistryValue> DeskRegistry::value(RegistryHive hive, RegistryView view, std::string_view key_path,
                                                 std::string_view value_name) const
{
    const auto desk = source_->current();
    const auto [real_view, key] = resolved(hive, view, normalised_key(key_path));
    const auto section = view_section(*desk, hive, real_view);
    const auto keys = stored_keys(section); // points into `section`
    const auto wanted = core::ascii_upper(value_name);
    for (const auto& stored : keys) {
        // A key stored with null exists but has no values. The scan goes on, as another spelling
        // of the same key may carry them.
        if (stored.upper != key || !stored.values->is_object()) {
            continue;
        }
        for (const auto& [name, stored_value] : stored.values->items()) {
            if (core::ascii_upper(name) == wanted) {
                // The first name that matches ends the search, even if its stored type converts to
                // nothing.
                return value_of(stored_value);
            }
        }
    }
    return std::nullopt;
}

DeskVersionResources::DeskVersionResources(std::shared_ptr<const DeskSource> source) : source_(std::move(source)) {}

std::optional<FixedVersionInfo> DeskVersionResources::fixed_info(std::string_view file_path) const
{
    const auto section = source_->current()->section("version_resources");
    if (!section.is_object()) {
        return std::nullopt;
    }
    const auto wanted = normalised_file(file_path);
    for (const auto& [path, block] : section.items()) {
        // Case and slash direction are ignored, so "C:/Till/app.exe" matches "c:\till\APP.EXE";
        // relative parts are not resolved.
        if (normalised_file(path) != wanted || !block.is_object()) {
            continue;
        }
        const auto ms = dword_of(block, "ProductVersionMS");
        const auto ls = dword_of(block, "ProductVersionLS");
        // Both halves are required. A block with one missing or out of range is passed over, and a
        // later spelling of the same path may still answer.
        if (ms && ls) {
            return FixedVersionInfo{.product_version_ms = *ms, .product_version_ls = *ls};
        }
    }
    return std::nullopt;
}

// Each factory call makes its own DeskSource, so the registry and the version resources do not
// share one.
std::shared_ptr<const Registry> make_registry()
{
    return std::make_shared<const DeskRegistry>(std::make_shared<const DeskSource>());
}

std::shared_ptr<const VersionResources> make_version_resources()
{
    return std::make_shared<const DeskVersionResources>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform

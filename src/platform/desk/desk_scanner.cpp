/*
 * Turns the desk's JSON list of scanner bursts into checked records in id order, and turns a text
 * into the key presses and releases that type it. The two functions do not call each other and
 * keep no state between calls, so remembering which ids were already typed is left to the caller.
 */
#include "platform/desk/desk_scanner.h"

#include <algorithm>
#include <set>

namespace velmora::platform {
namespace {

constexpr int WIN_VK_TAB = 0x09;
constexpr int WIN_VK_RETURN = 0x0D;
constexpr int WIN_VK_SHIFT = 0x10;
constexpr int WIN_VK_SPACE = 0x20;

void press_and_release(std::vector<ScannerKey>& keys, int virtual_key)
{
    keys.push_back({virtual_key, true});
    keys.push_back({virtual_key, false});
}

} // namespace

std::vector<DeskScannerBurst> scanner_bursts(const Desk& desk)
{
    std::vector<DeskScannerBurst> bursts;
    const nlohmann::json section = desk.section(SCANNER_BURSTS_SECTION);
    if (!section.is_array()) {
        return bursts;
    }
    std::set<std::int64_t> ids;
    for (const auto& entry : section) {
        if (!entry.is_object()) {
            continue;
        }
        const auto id = entry.find("id");
        const auto device = entry.find("device");
        const auto text = entry.find("text");
        if (id == entry.end() || !id->is_number_integer() || id->get<std::int64_t>() <= 0 || device == entry.end()
            || !device->is_string() || text == entry.end() || !text->is_string()
            || text->get_ref<const std::string&>().size() > SCANNER_BURST_MAX) {
            continue;
        }
        // The id is claimed only after the other checks have passed, so a malformed entry does not
        // block a later valid one with the same id.
        if (!ids.insert(id->get<std::int64_t>()).second) {
            continue;
        }
        bursts.push_back({id->get<std::int64_t>(), device->get<std::string>(), text->get<std::string>()});
    }
    std::ranges::sort(bursts, {}, &DeskScannerBurst::id);
    return bursts;
}

std::vector<ScannerKey> scanner_keys(std::string_view text)
{
    std::vector<ScannerKey> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Windows virtual-key codes of digits and letters equal the ASCII codes of the digits
            // and capital letters, so '7' is sent as 55 and 'a' becomes 65.
            press_and_release(keys, c);
        } else if (c >= 'a' && c <= 'z') {
            press_and_release(keys, c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            keys.push_back({WIN_VK_SHIFT, true});
            press_and_release(keys, c);
            keys.push_back({WIN_VK_SHIFT, false});
        } else if (c == ' ') {
            press_and_release(keys, WIN_VK_SPACE);
        } else if (c == '\t') {
            press_and_release(keys, WIN_VK_TAB);
        } else if (c == '\n' || c == '\r') {
            // Steps over the line feed of a pair, which would otherwise give a second Enter.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            press_and_release(keys, WIN_VK_RETURN);
        }
    }
    return keys;
}

} // namespace velmora::platform

// The barcode scanners' key bursts: raw key events of up to four keyboards, named by the listener from their
// device paths, at any pace, with the periodic inactivity check among them. Properties:
// - a device is named "VID_xxxx&PID_xxxx" of its path, in upper case, or "hid_" and eight lower-case hexadecimal
//   digits, never by the rest of its path;
// - a scan is 13 digits with a valid check digit, of genre "ean13", "gs1" or "upc", typed in at least one key
//   and within the time the events spanned;
// - a rejection says "cle" or "longueur" with a digit count of 8 or more, never the digits;
// - the decoder keeps only digits, at most a full burst and an ALT code per device;
// - each device is judged alone: its events decoded without the other devices' give the same scans and
//   rejections.
// The input starts with a device path: a count of UTF-16 units, then two bytes a unit; the four keyboards' paths
// are that path and a digit. Each event then is three bytes: the device and whether the key is pressed, the key
// (most values pick a digit, an end key, a modifier or ALT, so that bursts form), and the pause before it in steps
// of 5 ms (0 to 315 ms); a device value of 7 runs the inactivity check instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "identity/scan_burst_decoder.h"
#include "identity/scan_douchette.h"

namespace {

namespace identity = velmora::identity;
using velmora::fuzz::check;

constexpr std::size_t MAX_EVENTS = 4096;
constexpr std::size_t DEVICES = 4;
// An ALT code is at most four digits.
constexpr std::size_t ALT_DIGITS_MAX = 4;

struct Event {
    std::optional<std::string> device; // nothing: the inactivity check
    int vk = 0;
    bool pressed = false;
    double t = 0.0;
};

// The keys other than the digits, in the order the input picks them.
constexpr std::array<int, 12> OTHER_KEYS = {identity::WIN_VK_RETURN,
                                            identity::WIN_VK_TAB,
                                            identity::WIN_VK_SHIFT,
                                            identity::WIN_VK_LSHIFT,
                                            identity::WIN_VK_CONTROL,
                                            identity::WIN_VK_MENU,
                                            identity::WIN_VK_LMENU,
                                            identity::WIN_VK_RMENU,
                                            65,
                                            32,
                                            190,
                                            221};

// Below 192, a byte picks a key: 0 to 9 the top row's digits, 10 to 19 the keypad's, then the other keys; from 192
// on, it is the virtual key itself.
int key_of(std::uint8_t byte)
{
    if (byte >= 192) {
        return byte;
    }
    const int pick = byte % 32;
    if (pick < 10) {
        return 48 + pick;
    }
    if (pick < 20) {
        return 96 + pick - 10;
    }
    return OTHER_KEYS[static_cast<std::size_t>(pick - 20)];
}

bool is_hex(std::string_view text, bool upper)
{
    return text.find_first_not_of(upper ? "0123456789ABCDEF" : "0123456789abcdef") == std::string_view::npos;
}

// The path's ASCII letters in upper case, other units as "?".
std::string ascii_upper(std::u16string_view path)
{
    std::string out;
    for (const char16_t unit : path) {
        const char c = unit < 0x80 ? static_cast<char>(unit) : '?';
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

void check_device_name(const std::string& name, std::u16string_view path)
{
    if (name.starts_with("hid_")) {
        check(name.size() == 12 && is_hex(std::string_view(name).substr(4), false),
              "a device without a model is named by eight hexadecimal digits");
        return;
    }
    check(name.size() == 17 && name.starts_with("VID_") && name.substr(8, 5) == "&PID_"
              && is_hex(std::string_view(name).substr(4, 4), true) && is_hex(std::string_view(name).substr(13), true),
          "a device is named by its model or a digest");
    check(velmora::fuzz::contains(ascii_upper(path), name), "a device's model is the one in its path");
}

std::array<std::string, DEVICES> device_names(velmora::fuzz::FuzzInput& input)
{
    std::u16string path;
    for (std::size_t units = input.byte(); units > 0; --units) {
        path.push_back(static_cast<char16_t>((input.byte() << 8U) | input.byte()));
    }
    std::array<std::string, DEVICES> names;
    for (std::size_t d = 0; d < DEVICES; ++d) {
        const std::u16string own = path + static_cast<char16_t>(u'0' + d);
        names[d] = identity::nom_appareil(own);
        check_device_name(names[d], own);
    }
    return names;
}

std::vector<Event> events_of(velmora::fuzz::FuzzInput& input, const std::array<std::string, DEVICES>& names)
{
    std::vector<Event> events;
    double t = 100.0;
    while (!input.empty() && events.size() < MAX_EVENTS) {
        const std::uint8_t head = input.byte();
        const std::uint8_t key = input.byte();
        t += 0.005 * (input.byte() & 63U);
        const std::size_t device = head & 7U;
        Event event {.device = std::nullopt, .vk = key_of(key), .pressed = (head & 8U) == 0, .t = t};
        if (device != 7) {
            event.device = names[device % DEVICES];
        }
        events.push_back(event);
    }
    return events;
}

// What a decoder gave, per device, in order: "scan <code> <genre>" or "rejet <reason> <count>".
using Outcomes = std::map<std::string, std::vector<std::string>>;

struct Run {
    Outcomes outcomes;
    std::string kept;
};

Run decode(const std::vector<Event>& events, const std::optional<std::string>& only, double first, double last)
{
    Run run;
    identity::Decodeur decoder(identity::DecodeurOptions {
        .on_scan =
            [&](const std::string& device, const std::string& code, const std::string& genre, long long ms, int keys) {
                check(identity::ean13_valide(code), "a scan is 13 digits with a valid check digit");
                check(genre == "ean13" || genre == "gs1" || genre == "upc", "a scan's genre is a known one");
                check(keys >= 1, "a scan was typed in at least one key");
                check(ms >= 0 && static_cast<double>(ms) <= (last - first) * 1000.0 + 1.0,
                      "a scan lasted no longer than the events");
                run.outcomes[device].push_back("scan " + code + " " + genre);
            },
        .on_rejet =
            [&](const std::string& device, const std::string& reason, int count, long long ms) {
                check(reason == "cle" || reason == "longueur", "a rejection's reason is a known one");
                check(count >= 8 && ms >= 0, "a rejection counts 8 digits or more");
                run.outcomes[device].push_back("rejet " + reason + " " + std::to_string(count));
            },
        .clock = nullptr,
    });
    for (const Event& event : events) {
        if (!event.device) {
            decoder.verifier_inactivite(event.t);
        } else if (!only || event.device == only) {
            decoder.touche(*event.device, event.vk, event.pressed, event.t);
        }
    }
    run.kept = decoder.contenu_tampons();
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::FuzzInput input(data, size);
    const std::array<std::string, DEVICES> names = device_names(input);
    const std::vector<Event> events = events_of(input, names);
    if (events.empty()) {
        return 0;
    }
    const double first = events.front().t;
    const double last = events.back().t;
    const Run all = decode(events, std::nullopt, first, last);
    check(all.kept.find_first_not_of("0123456789") == std::string::npos, "the decoder keeps only digits");
    check(all.kept.size() <= DEVICES * (identity::TAMPON_MAX + ALT_DIGITS_MAX),
          "the decoder keeps at most a burst and an ALT code per device");
    for (const std::string& device : names) {
        const Run alone = decode(events, device, first, last);
        const auto found = all.outcomes.find(device);
        const std::vector<std::string> mixed
            = found == all.outcomes.end() ? std::vector<std::string> {} : found->second;
        const auto own = alone.outcomes.find(device);
        const std::vector<std::string> single = own == alone.outcomes.end() ? std::vector<std::string> {} : own->second;
        check(mixed == single, "each device is judged alone");
    }
    return 0;
}

#pragma once

// The desk's barcode scanners: a queue of bursts, each the text a keyboard-mode scanner types, in the desk's
// section "scanner_bursts" (platform/desk/desk.h), and the key events a burst arrives as through Raw Input.
//
//   "scanner_bursts": [{"id": 1, "device": "\\\\?\\HID#VID_0C2E&PID_0B61#7&1a2b&0&0000#{884b96c3-...}",
//                       "text": "2900000000019\n"}]
//
// "id" is a positive integer that grows with each new burst (a burst is typed once, in the order of its id);
// "device" is the path Raw Input gives the scanner (GetRawInputDeviceInfoW, RIDI_DEVICENAME); "text" is what it
// types, a line end or tab being its terminator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desk/desk.h"

namespace velmora::platform {

inline constexpr const char* SCANNER_BURSTS_SECTION = "scanner_bursts";
// A burst longer than this is left out: no scanner types that much in one read.
inline constexpr std::size_t SCANNER_BURST_MAX = 256;

struct DeskScannerBurst {
    std::int64_t id = 0;
    std::string device {};
    std::string text {};
};

// The desk's bursts ordered by id; entries without a positive integer id, a text "device" and a text "text", or
// with a text longer than SCANNER_BURST_MAX, are left out, as is a second burst of the same id.
std::vector<DeskScannerBurst> scanner_bursts(const Desk& desk);

// One key event as a keyboard reports it: its virtual-key code, pressed or released.
struct ScannerKey {
    int virtual_key = 0;
    bool pressed = true;

    friend bool operator==(const ScannerKey&, const ScannerKey&) = default;
};

// The key events of a keyboard-mode scanner typing `text`: a press and a release per character, a capital
// letter inside Shift pressed and released. Digits are the top-row keys, letters their keys, a space the space
// bar, "\n" or "\r" Enter (a "\r\n" pair is one Enter) and "\t" Tab. Any other character has no key on the
// scanner's keyboard layout and is typed as nothing.
std::vector<ScannerKey> scanner_keys(std::string_view text);

} // namespace velmora::platform

#pragma once

// Which medicine codes are step-II opioid analgesics, from the list shipped beside the program, and the
// eligibility list with the opioid interview put in front once such a box is scanned.
//
// The list file is a strict UTF-8 JSON object (a byte-order mark makes it unreadable) whose key "cip13" lists
// the codes, each a text or a number; other keys are ignored. It is read once, at the first lookup that needs
// it, never at start; a missing or broken file leaves an empty set after one warning line, and is not retried
// during the run.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "counter/model/patient_state.h"

namespace velmora::counter {

inline constexpr const char* OPIOID_LIST_FILE_NAME = "opioid_palier2_cips.json";

using OpioidCipSet = std::unordered_set<std::string>;

// What one reading of the list gives: the codes added, and the reason it stopped when it failed.
struct OpioidCipList {
    OpioidCipSet codes{};
    std::optional<std::string> error{};
};

// Reads the bytes of a list file. Each listed code is taken as text and stripped of surrounding white space;
// a code of exactly 13 characters (a CIP13) also adds its 6th to 12th characters (its CIP7), so a scanned CIP7
// matches a listed CIP13 while a scanned CIP13 matches only itself. A "cip13" absent, null or empty gives no
// code; a byte-order mark, a text that is not JSON, a top-level value that is not an object or a "cip13" that
// is not a list gives an error.
OpioidCipList parse_opioid_cip_list(std::string_view bytes);

// A new list: the opioid items in their order, then the confirmed items in theirs. Nothing is removed, so an item
// in both lists comes out twice.
EligibilityItems merge_opioid_first(const EligibilityItems& confirmed, const EligibilityItems& opioid);

class OpioidMemory {
public:
    // `list_path` is the list file, normally OPIOID_LIST_FILE_NAME in the folder of the program's data files.
    explicit OpioidMemory(std::filesystem::path list_path);
    OpioidMemory(const OpioidMemory&) = delete;
    OpioidMemory& operator=(const OpioidMemory&) = delete;

    // The code set, read at the first call (a call arriving during the reading waits for it); the same set
    // afterwards. Logs the number of codes at info, or the failure at warning.
    const OpioidCipSet& load_opioid_cip_set();

    // Whether the scanned code is a listed step-II opioid: false for none or an empty code (without reading the
    // list); otherwise the code stripped of surrounding white space is looked up as it is.
    bool is_opioid_cip(const std::optional<std::string>& cip);

    const std::filesystem::path& list_path() const { return list_path_; }

private:
    const std::filesystem::path list_path_;
    std::once_flag loaded_;
    OpioidCipSet opioid_cip_set_;
};

} // namespace velmora::counter

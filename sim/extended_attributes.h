#pragma once
// What a file's entry carries beside its name and contents, read without following a link: its extended attributes
// (a program may tag a file with a text of its own there: a user.* attribute set with setxattr, never shown by ls)
// and its modification time (a program may set it to a date of its own).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmora::sim {

// Each attribute of `entry` as "<name>=<value>", one a line; empty when it has none or the system tells none.
std::string extended_attributes(const std::filesystem::path& entry);

// Each attribute of `entry` as its name and its value.
std::vector<std::pair<std::string, std::string>> extended_attribute_list(const std::filesystem::path& entry);

// When `entry` was last modified, as whole seconds since the epoch; empty when the system does not tell.
std::string modification_time_text(const std::filesystem::path& entry);

} // namespace velmora::sim

#pragma once
// What a file's extended attributes hold (a program may tag a file with a text of its own there: a user.* attribute
// set with setxattr, never shown by ls), read without following a link.
#include <filesystem>
#include <string>

namespace velmora::sim {

// Each attribute of `entry` as "<name>=<value>", one a line; empty when it has none or the system tells none.
std::string extended_attributes(const std::filesystem::path& entry);

} // namespace velmora::sim

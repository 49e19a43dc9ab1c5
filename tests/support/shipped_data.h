#pragma once

// Where the tests find the data shipped beside the program (the stand-in forms, catalogues and lists of data/).

#include <filesystem>

namespace velmora::testing {

// VELMORA_DATA_DIR when it is set (CTest sets it), else the data/ folder of the source tree the tests were built
// from. Throws, naming the folder looked for and the variable that overrides it, when that folder is missing.
std::filesystem::path shipped_data_dir();

} // namespace velmora::testing

#pragma once

// Windows path texts as RarAzuvuv and the registry hold them ("C:\WPHARMA\WPHARMA.EXE"), handled as texts:
// their folder part, a name joined to a folder, and environment references expanded. Nothing here touches the
// disk; letter case and separators are kept as given.

#include <string>
#include <string_view>

#include "platform/folders.h"

namespace velmora::rarazuvuv {

// The folder holding `file_path`: everything before its last "\" or "/", trailing separators removed, a drive
// root staying whole ("C:\WPHARMA.EXE" gives "C:\", "\\srv\share\x.exe" gives "\\srv\share\"). Empty when the
// text holds no separator and no drive.
std::string parent_folder_text(std::string_view file_path);

// `name` inside `folder`: a "\" is put between them unless the folder is empty, ends with a separator or is a
// bare drive ("C:").
std::string join_windows_path(std::string_view folder, std::string_view name);

// References to environment variables expanded the way Windows path functions expand them: %NAME%, ${NAME} and
// $NAME (NAME of letters, digits, "_" and "-"); "%%" and "$$" stand for one "%" or "$"; nothing inside single
// quotes is expanded (the quotes stay). A reference to an unset variable, or one left open, stays as written.
// Names are looked up as written, then in upper case.
std::string expand_environment_variables(std::string_view text, const platform::EnvironmentLookup& environment);

} // namespace velmora::rarazuvuv

#pragma once

// Which folder a patient document is held from for its write (core/file_under.h's root). The documents lie in a
// folder of their kind in `OVELA`, in the public documents folder (`<Public>/Documents/OVELA/<kind>`) or, as its
// fallback, in the local application data (`<LocalAppData>/Velmora/OVELA/<kind>`). The folder the system keeps
// (the public documents folder, the local application data) is the root, trusted as it stands; every folder the
// program makes below it (`Velmora`, `OVELA`, the kind folder) is checked: a link, a junction or a file at its name
// refuses the write, left as it is, and nothing is written where it leads.

#include <filesystem>
#include <string_view>

#include "core/file_under.h"

namespace velmora::core {

// The names of the documents' folders: the public documents folder in the public profile, the program's folder in
// the local application data, and the documents' own folder in either, the kind folders' parent.
inline constexpr std::string_view PUBLIC_DOCUMENTS_FOLDER = "Documents";
inline constexpr std::string_view PROGRAM_FOLDER = "Velmora";
inline constexpr std::string_view DOCUMENTS_FOLDER = "OVELA";

// The document `file`, whose folder is its kind folder: below the public documents folder for
// `<...>/Documents/OVELA/<kind>/<file>`, below the local application data for `<...>/Velmora/OVELA/<kind>/<file>`,
// below the kind folder's parent for a folder elsewhere (one a caller names); what is no folder at a checked
// folder's name refused (StrayFolder::refuse).
FileUnder document_file(const std::filesystem::path& file);

} // namespace velmora::core

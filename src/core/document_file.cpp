#include "core/document_file.h"

#include "core/utf8_path.h"

namespace velmora::core {

namespace {

bool named(const std::filesystem::path& folder, std::string_view name)
{
    return folder.filename() == path_from_utf8(name);
}

} // namespace

FileUnder document_file(const std::filesystem::path& file)
{
    const std::filesystem::path kind = file.parent_path();
    const std::filesystem::path documents = kind.parent_path();
    std::size_t levels = 1; // the kind folder
    if (named(documents, DOCUMENTS_FOLDER) && documents.has_parent_path()) {
        if (named(documents.parent_path(), PUBLIC_DOCUMENTS_FOLDER)) {
            levels = 2; // OVELA and the kind folder, below the public documents folder
        } else if (named(documents.parent_path(), PROGRAM_FOLDER)) {
            levels = 3; // Velmora, OVELA and the kind folder, below the local application data
        }
    }
    return file_below(file, levels, StrayFolder::refuse);
}

} // namespace velmora::core

#include "trevalix/protected_files.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/atomic_write.h"
#include "core/files.h"
#include "core/system_failure.h"
#include "core/utf8_path.h"
#include "platform/exclusive_file.h"
#include "platform/shared_file.h"
#include "trevalix/scan_refusal.h"

namespace velmora::trevalix {

namespace fs = std::filesystem;

void make_private_folder(const fs::path& root, const fs::path& folder, std::size_t private_levels)
{
    constexpr std::string_view REFUSED = "dossier privé impossible";
    // The folder held as the folder of a file in it (core::make_owner_only_folder's way), its error kept.
    const core::WriteFolder held
        = core::hold_write_folder({.root = root, .file = folder / ".", .owner_only_levels = private_levels});
    if (!held.folder) {
        throw FolderRefusal(REFUSED, folder, held.error);
    }
    // The system does not say why: another account's folder is the one a counter meets.
    if (!held.folder->restrict_to_owner()) {
        throw FolderRefusal(REFUSED, folder, std::make_error_code(std::errc::permission_denied));
    }
}

void write_private(const core::FileUnder& file, std::string_view bytes)
{
    const core::AtomicWriteResult written
        = core::replace_file(file, bytes, core::system_write_steps(core::NewFileAccess::owner_only),
                             core::InPlaceFallback::No);
    if (!written.saved()) {
        throw core::system_failure(written.error, "impossible d'écrire", core::path_from_utf8(file.name()));
    }
}

void write_sealed(const core::FileUnder& file, std::string_view bytes, std::string_view description,
                  const platform::MachineProtection& protection)
{
    write_private(file, protection.protect(bytes, description));
}

std::string read_sealed(const fs::path& path, const platform::MachineProtection& protection, std::size_t max_bytes)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        throw core::system_failure(std::make_error_code(std::errc::no_such_file_or_directory), "impossible de lire",
                                   path.filename());
    }
    if (!fs::is_regular_file(status)) {
        throw SealedFileDamaged(core::utf8_of_path(path.filename()) + " n'est pas un fichier ordinaire");
    }
    const std::size_t sealed_cap = max_bytes + SEAL_MARGIN_BYTES;
    const std::optional<std::string> sealed = platform::read_shared_file(path, sealed_cap + 1);
    if (!sealed) {
        throw std::runtime_error("lecture impossible : " + core::utf8_of_path(path.filename()));
    }
    const auto too_large = [&] {
        return SealedFileTooLarge(core::utf8_of_path(path.filename()) + " dépasse " + std::to_string(max_bytes)
                                  + " octets");
    };
    if (sealed->size() > sealed_cap) {
        throw too_large();
    }
    std::string bytes = protection.unprotect(*sealed);
    if (bytes.size() > max_bytes) {
        throw too_large();
    }
    return bytes;
}

} // namespace velmora::trevalix

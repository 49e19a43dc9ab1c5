/*
 * Runs std::filesystem calls in their error_code forms, then turns a reported error into a thrown
 * SystemFailure with a French message.
 */
#include "core/filesystem_steps.h"

#include <system_error>

#include "core/system_failure.h"

namespace velmora::core {

void create_folders(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The code is tested, not the returned bool, which is also false when the folder already
    // exists.
    if (error) {
        throw system_failure(error, "impossible de créer le dossier", folder);
    }
}

std::filesystem::path current_folder()
{
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (error) {
        throw SystemFailure(error, "impossible de lire le dossier courant");
    }
    return current;
}

std::filesystem::path absolute_path(const std::filesystem::path& path)
{
    // Tested first, so the outcome does not depend on how the library treats an empty path.
    if (path.empty()) {
        throw SystemFailure(std::make_error_code(std::errc::invalid_argument), "impossible de situer un chemin vide");
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        throw system_failure(error, "impossible de lire le dossier courant pour situer", path);
    }
    return absolute;
}

} // namespace velmora::core

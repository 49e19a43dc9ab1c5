#include "trevalix/protected_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/files.h"
#include "platform/exclusive_file.h"

namespace velmora::trevalix {

namespace fs = std::filesystem;

void make_private_folder(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

void write_private(const fs::path& path, std::string_view bytes)
{
    const fs::path temporary = core::temporary_path_for(path);
    try {
        platform::ExclusiveFile file = platform::recreate_exclusive_file(temporary);
        file.write(bytes);
        file.close();
        fs::rename(temporary, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void write_sealed(const fs::path& path, std::string_view bytes, std::string_view description,
                  const platform::MachineProtection& protection)
{
    write_private(path, protection.protect(bytes, description));
}

std::string read_sealed(const fs::path& path, const platform::MachineProtection& protection)
{
    std::error_code error;
    if (!fs::exists(path, error)) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), path.filename().string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("ouverture impossible : " + path.filename().string());
    }
    const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("lecture interrompue : " + path.filename().string());
    }
    return protection.unprotect(sealed);
}

} // namespace velmora::trevalix

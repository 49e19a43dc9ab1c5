#include "counter/process/earlier_temporaries.h"

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "core/atomic_write.h"
#include "core/utf8_path.h"
#include "platform/held_folder.h"

namespace velmora::counter {

namespace {

// The folder `relative` of the held data folder, each of its components held from the one above.
std::unique_ptr<platform::HeldFolder> hold_below(const platform::HeldFolder& data_folder,
                                                 const std::filesystem::path& relative)
{
    std::unique_ptr<platform::HeldFolder> held;
    for (const auto& component : relative) {
        held = (held ? *held : data_folder).hold_subfolder(core::utf8_of_path(component));
    }
    return held;
}

} // namespace

std::size_t remove_earlier_temporaries(const std::filesystem::path& data_dir)
{
    std::unique_ptr<platform::HeldFolder> data_folder;
    try {
        data_folder = platform::hold_folder(data_dir, 0, platform::FolderMaking::existing_only);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
    const auto is_temporary
        = [](const platform::FolderEntry& entry) { return core::is_fresh_temporary_name(entry.name); };
    std::size_t removed = 0;
    for (const std::string_view folder : TEMPORARY_FILE_FOLDERS) {
        try {
            const std::unique_ptr<platform::HeldFolder> below
                = folder.empty() ? nullptr : hold_below(*data_folder, core::path_from_utf8(folder));
            removed += platform::remove_leftover_files(below ? *below : *data_folder, is_temporary);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Missing, a link, or not to be opened: nothing of it removed.
        }
    }
    return removed;
}

} // namespace velmora::counter

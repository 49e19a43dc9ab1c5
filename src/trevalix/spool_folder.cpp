#include "trevalix/spool_folder.h"

#include <optional>
#include <string>

#include "core/error_text.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/write_refusal.h"
#include "platform/private_temp.h"
#include "trevalix/protected_files.h"
#include "trevalix/scan_refusal.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace fs = std::filesystem;

std::filesystem::path account_spool_folder(const fs::path& shared)
{
    // The data folder two folders above the spool (<data>/trevalix/spool), where the spool's holds begin.
    const fs::path data = shared.parent_path().parent_path();
    const std::string own_prefix = core::utf8_of_path(shared.filename());
    // An account that has its own folder keeps it, whatever becomes of the shared one (gone, or open to it now):
    // what waits there is sent from there, and a purge reaches it.
    if (const std::optional<fs::path> kept = platform::existing_private_temp_folder(shared.parent_path(), own_prefix)) {
        make_private_folder(data, *kept);
        trevalix_log()->info("ordonnances de ce compte dans son dossier d'attente {}",
                             core::capped_for_log(core::utf8_of_path(*kept)));
        return *kept;
    }
    try {
        make_private_folder(data, shared);
        return shared;
    } catch (const FolderRefusal& refused) {
        // The program's own refusal of the path's form would refuse the folder beside it as well.
        if (refused.cause().category() == core::write_refusal_category()) {
            throw;
        }
        const std::optional<fs::path> own = platform::private_temp_folder(shared.parent_path(), own_prefix);
        if (!own) {
            throw;
        }
        make_private_folder(data, *own);
        trevalix_log()->info("dossier d'attente {} fermé à ce compte ({}) : ses ordonnances attendent dans {}",
                             core::capped_for_log(core::utf8_of_path(shared)),
                             core::capped_for_log(core::error_text(refused.cause())),
                             core::capped_for_log(core::utf8_of_path(*own)));
        return *own;
    }
}

} // namespace velmora::trevalix

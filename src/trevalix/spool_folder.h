#pragma once

// Which folder of the data folder holds this account's spool. Several Windows accounts may run the counter on one
// workstation, over one data folder; each spool is private to the account that made it, so no account reads
// another's scans. The shared folder (`spool` in the data folder's `trevalix`) is kept by the account that holds
// it: the account that made it first, its pending pieces where they always were. Another account's counter finds
// it closed and keeps its own scans in its own folder beside it, "spool-<account>", named by the account's id as
// the system gives it (the uid here, the SID on Windows): never by a name or a setting, and no patient's. Where
// that name is taken by what is not the account's own (a file, a link, another account's folder), the account's
// folder of that name with a random end is used, found again at the next start (platform/private_temp.h). An
// account that has its own folder keeps it from then on, even where the shared one is gone or open to it since:
// the scans waiting there are still sent, and purged.

#include <filesystem>

namespace velmora::trevalix {

// The spool folder of this account, made private to it: its own folder beside `shared` where it has one, else
// `shared` while this account can hold it and make it its own alone, else its own folder made beside it. Throws
// FolderRefusal (scan_refusal.h): the own folder's refusal, or the shared one's where no own folder can be made
// either.
std::filesystem::path account_spool_folder(const std::filesystem::path& shared);

} // namespace velmora::trevalix

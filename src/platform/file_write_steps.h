#pragma once

// The file-system steps of a replacing write (core/atomic_write.h) as this system takes them. On Windows: the file
// made new by NtCreateFile in the held folder's handle, written and forced to disk (FlushFileBuffers), then renamed
// over the target by its handle (NtSetInformationFile, FileRenameInformation with ReplaceIfExists, the new name
// rooted at the held folder's handle). Windows refuses that rename while another process holds the target open
// without delete sharing (access denied, sharing violation, lock violation, a mapped file): those refusals read as
// std::errc::permission_denied, which core::is_refused_rename recognises, so that a FileReplacer rewrites the
// target in place. Core's steps of each system (core::system_write_steps).

#include "core/atomic_write.h"

namespace velmora::platform {

core::AtomicWriteSteps file_write_steps();

} // namespace velmora::platform

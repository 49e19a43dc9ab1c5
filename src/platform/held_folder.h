#pragma once

// The held folder the updater and the start-up cleanups use is core's (core/held_folder.h), which every writer of
// both programs reaches its folder through; its names are the platform layer's too.

#include "core/held_folder.h"

namespace velmora::platform {

using core::AppendedFile;
using FolderEntry = core::HeldEntry;
using core::FolderMaking;
using core::HeldFolder;
using core::hold_folder;
using core::RefusedEntry;
using core::Removal;
using core::remove_leftover_files;

} // namespace velmora::platform

#pragma once

// The few steps of std::filesystem the programs take outside core's writers and readers, each refusal thrown as
// core::SystemFailure (core/system_failure.h): the step and the path in the program's French, the cause through
// error_text. The standard library's own forms throw a filesystem_error whose what() is the C runtime's words
// (English here, the ANSI code page on Windows), which a log line or a window would carry:
// `layering.error_texts` refuses them in src/ and app/.

#include <filesystem>

namespace velmora::core {

// Makes `folder` and each folder above it that is missing; an existing folder is left as it is. Throws
// SystemFailure ("impossible de créer le dossier <folder> : <cause>") when the system refuses one of them or a
// file stands at one's name.
void create_folders(const std::filesystem::path& folder);

// The process's current folder. Throws SystemFailure when the system cannot say it (removed, unreadable).
std::filesystem::path current_folder();

// `path` made absolute against the process's current folder, as std::filesystem::absolute makes it (an absolute
// path as it is). Throws SystemFailure for an empty path, which names nothing to situate, and when the system
// cannot say the current folder a relative path needs.
std::filesystem::path absolute_path(const std::filesystem::path& path);

} // namespace velmora::core

#pragma once

// Writing a patient document (an official form, a voucher, a sheet, a consent form) and saying in a log line why
// it failed. A document's file name holds the patient's name, and the libraries that compose and write it put
// that path in their exception texts, so a failure line never carries an exception's own text: it names the kind
// of failure and the folder (its own name) only. Every document writer goes through write_document, and every
// failure line through document_failure_text.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/file_under.h"

namespace velmora::core {

// A document that could not be made or written; its text names what failed and never a path, so a failure line
// may carry it.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` to `target` through the atomic write (core/atomic_write.h) in its folder held from its root
// (core/file_under.h: a link or a junction at a folder's name replaced by a folder, never written through): the
// temporary file beside it never outlives the call. The missing folders are made. Throws DocumentError naming the
// failure (not the path) when nothing was saved.
void write_document(const FileUnder& target, std::string_view bytes);

// Whether an entry of a documents folder is the leftover of a document write cut short (the program killed between
// the temporary file's creation and its rename): a regular file, not a link, named "<document>.pdf.tmp" as the write
// names its temporary file, and empty or holding the start of a PDF. Anything else, a file of another program among
// them, is not ours to remove.
bool is_document_leftover(std::string_view file_name, bool regular_not_link, std::string_view first_bytes);
// The name's end that is_document_leftover asks for, and how many first bytes it looks at.
inline constexpr std::string_view DOCUMENT_LEFTOVER_SUFFIX = ".pdf.tmp";
inline constexpr std::size_t DOCUMENT_LEFTOVER_START_BYTES = 5; // "%PDF-"

// The kind of a failure to produce a document, for a log line: a DocumentError's own text, the error code's
// message of a system error (a filesystem_error's text holds its paths, its code does not), and a fixed text for
// any other exception ("composition impossible"), whose text may hold a path. An empty `error` reads as an
// unknown failure.
std::string document_failure_kind(const std::exception_ptr& error);

// The kind of the failure and the folder's own name, e.g. "écriture refusée : Is a directory (dossier
// Entretiens)"; "(dossier par défaut)" for an empty `folder` (the writer then chose its kind's own).
std::string document_failure_text(const std::exception_ptr& error, const std::filesystem::path& folder);

// The folder's own name (its last component, the one before a trailing separator), for log lines that carry no
// full path.
std::string folder_name(const std::filesystem::path& folder);

} // namespace velmora::core

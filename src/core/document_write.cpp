#include "core/document_write.h"

#include <new>
#include <optional>
#include <system_error>

#include "core/atomic_write.h"
#include "core/entry_kind.h"
#include "core/regular_file.h"

namespace velmora::core {

void write_document(const std::filesystem::path& target, std::string_view bytes)
{
    std::error_code error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) {
            throw DocumentError("dossier impossible à créer : " + error.message());
        }
    }
    const AtomicWriteResult result = replace_file(target, bytes, system_write_steps(), InPlaceFallback::No);
    if (!result.saved()) {
        throw DocumentError("écriture refusée : " + result.error.message());
    }
}

namespace {

constexpr std::string_view DOCUMENT_LEFTOVER_SUFFIX = ".pdf.tmp";
constexpr std::string_view PDF_START = "%PDF-";

// The file's first bytes, the file closed again before the answer (a file held open cannot go on every system).
std::optional<std::string> first_bytes_of(const std::filesystem::path& file, std::size_t count)
{
    const auto reader = RegularFileReader::open(file);
    return reader ? reader->read(0, count) : std::nullopt;
}

} // namespace

bool is_document_leftover(std::string_view file_name, bool regular_not_link, std::string_view first_bytes)
{
    return regular_not_link && file_name.size() > DOCUMENT_LEFTOVER_SUFFIX.size()
        && file_name.ends_with(DOCUMENT_LEFTOVER_SUFFIX)
        && (first_bytes.empty() || first_bytes.starts_with(PDF_START));
}

std::size_t remove_document_leftovers(const std::filesystem::path& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::filesystem::path& file = entries->path();
        const std::string name = file.filename().string();
        if (!name.ends_with(DOCUMENT_LEFTOVER_SUFFIX)) {
            continue;
        }
        const bool regular_not_link = entry_kind(file) == EntryKind::regular;
        const auto first_bytes = regular_not_link ? first_bytes_of(file, PDF_START.size()) : std::nullopt;
        if (first_bytes && is_document_leftover(name, regular_not_link, *first_bytes)) {
            std::error_code remove_error;
            removed += std::filesystem::remove(file, remove_error) ? 1 : 0;
        }
    }
    return removed;
}

std::string document_failure_kind(const std::exception_ptr& error)
{
    if (!error) {
        return "échec inconnu";
    }
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError& failure) {
        return failure.what();
    } catch (const std::system_error& failure) {
        // filesystem_error is one: its what() holds the paths, its code does not.
        return "erreur système : " + failure.code().message();
    } catch (const std::bad_alloc&) {
        return "mémoire insuffisante";
    } catch (...) {
        return "composition impossible";
    }
}

std::string folder_name(const std::filesystem::path& folder)
{
    return folder.has_filename() ? folder.filename().string() : folder.parent_path().filename().string();
}

std::string document_failure_text(const std::exception_ptr& error, const std::filesystem::path& folder)
{
    const std::string name = folder_name(folder);
    return document_failure_kind(error) + " (dossier " + (name.empty() ? "par défaut" : name) + ")";
}

} // namespace velmora::core

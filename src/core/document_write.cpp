#include "core/document_write.h"

#include <new>
#include <optional>
#include <system_error>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/utf8_path.h"

namespace velmora::core {

void write_document(const FileUnder& target, std::string_view bytes)
{
    const WriteFolder held = hold_write_folder(target);
    if (!held.folder) {
        throw DocumentError("dossier refusé : " + error_text(held.error));
    }
    const AtomicWriteResult result
        = replace_file(*held.folder, target.name(), target.name(), bytes, system_write_steps(), InPlaceFallback::No);
    if (!result.saved()) {
        throw DocumentError("écriture refusée : " + error_text(result.error));
    }
}

namespace {

constexpr std::string_view PDF_START = "%PDF-";
static_assert(PDF_START.size() == DOCUMENT_LEFTOVER_START_BYTES);

} // namespace

bool is_document_leftover(std::string_view file_name, bool regular_not_link, std::string_view first_bytes)
{
    return regular_not_link && file_name.size() > DOCUMENT_LEFTOVER_SUFFIX.size()
        && file_name.ends_with(DOCUMENT_LEFTOVER_SUFFIX)
        && (first_bytes.empty() || first_bytes.starts_with(PDF_START));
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
        return "erreur système : " + error_text(failure.code());
    } catch (const std::bad_alloc&) {
        return "mémoire insuffisante";
    } catch (...) {
        return "composition impossible";
    }
}

std::string folder_name(const std::filesystem::path& folder)
{
    return utf8_of_path(folder.has_filename() ? folder.filename() : folder.parent_path().filename());
}

std::string document_failure_text(const std::exception_ptr& error, const std::filesystem::path& folder)
{
    const std::string name = folder_name(folder);
    return document_failure_kind(error) + " (dossier " + (name.empty() ? "par défaut" : name) + ")";
}

} // namespace velmora::core

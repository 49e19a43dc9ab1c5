#include "trevalix/scan_refusal.h"

#include <stdexcept>
#include <system_error>

#include "core/error_text.h"
#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"

namespace velmora::trevalix {

FolderRefusal::FolderRefusal(std::string_view what, const std::filesystem::path& folder, std::error_code cause)
    : std::runtime_error(std::string(what) + " : " + core::utf8_of_path(folder) + " : " + core::error_text(cause)),
      cause_(cause)
{ }

std::string spool_failure_cause(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FolderRefusal& refusal) {
        return refusal.what();
    } catch (const std::system_error& failure) {
        // Its what() names the piece's file; the code alone says why.
        return core::error_text(failure.code());
    } catch (const std::length_error& refusal) {
        return refusal.what();
    } catch (...) {
        return core::exception_text(std::current_exception(), "erreur inconnue");
    }
}

std::string scan_refusal_log_line(std::string_view cause, const std::filesystem::path& spool_dir)
{
    return "[TREVALIX] ordonnance scannée non mise en attente : " + core::capped_for_log(cause) + ", dossier "
        + core::capped_for_log(core::utf8_of_path(spool_dir));
}

std::string scan_refusal_text(std::string_view cause)
{
    return "Ordonnance scannée non enregistrée : " + std::string(cause)
        + ". Elle ne sera pas analysée ; numérisez-la de nouveau une fois le problème réglé.";
}

std::string capture_refusal_text(std::string_view cause)
{
    return "La capture des ordonnances scannées n'a pas démarré (" + std::string(cause)
        + "). Les ordonnances scannées sur ce poste ne sont ni enregistrées ni analysées. Relancez Velmora ; si ce "
          "message revient, prévenez l'assistance.";
}

} // namespace velmora::trevalix

#include "core/error_text.h"

#include <array>
#include <string>
#include <utility>

namespace velmora::core {

namespace {

// The codes a file, a folder, a lock or a connection meets, in the program's own words. A table rather than a
// switch: two names of std::errc share one value on some systems (EAGAIN and EWOULDBLOCK here).
constexpr std::array<std::pair<std::errc, const char*>, 41> ERRNO_WORDS {{
    {std::errc::permission_denied, "Accès refusé"},
    {std::errc::operation_not_permitted, "Opération non permise"},
    {std::errc::no_such_file_or_directory, "Fichier ou dossier introuvable"},
    {std::errc::no_space_on_device, "Plus de place sur le disque"},
    {std::errc::read_only_file_system, "Disque en lecture seule"},
    {std::errc::file_exists, "Le fichier existe déjà"},
    {std::errc::not_a_directory, "Ce n'est pas un dossier"},
    {std::errc::is_a_directory, "C'est un dossier, pas un fichier"},
    {std::errc::too_many_symbolic_link_levels, "Lien ou jonction à la place du dossier ou du fichier attendu"},
    {std::errc::too_many_links, "Le fichier porte un second nom (lien physique)"},
    {std::errc::device_or_resource_busy, "Fichier ou ressource occupé par un autre programme"},
    {std::errc::text_file_busy, "Fichier occupé par un programme en cours"},
    {std::errc::too_many_files_open, "Trop de fichiers ouverts par le programme"},
    {std::errc::too_many_files_open_in_system, "Trop de fichiers ouverts sur le poste"},
    {std::errc::invalid_argument, "Demande invalide"},
    {std::errc::timed_out, "Délai dépassé"},
    {std::errc::io_error, "Erreur de lecture ou d'écriture sur le disque"},
    {std::errc::filename_too_long, "Nom de fichier trop long"},
    {std::errc::directory_not_empty, "Dossier non vide"},
    {std::errc::cross_device_link, "Déplacement impossible d'un disque à un autre"},
    {std::errc::file_too_large, "Fichier trop volumineux"},
    {std::errc::not_enough_memory, "Mémoire insuffisante"},
    {std::errc::resource_unavailable_try_again, "Ressource momentanément indisponible"},
    {std::errc::interrupted, "Opération interrompue"},
    {std::errc::bad_file_descriptor, "Fichier déjà fermé"},
    {std::errc::function_not_supported, "Fonction non disponible sur ce système"},
    {std::errc::not_supported, "Opération non prise en charge"},
    {std::errc::no_such_device, "Périphérique introuvable"},
    {std::errc::no_such_device_or_address, "Périphérique ou adresse introuvable"},
    {std::errc::broken_pipe, "Communication interrompue : l'autre programme a fermé la liaison"},
    {std::errc::connection_refused, "Connexion refusée"},
    {std::errc::connection_reset, "Connexion coupée par l'autre côté"},
    {std::errc::connection_aborted, "Connexion abandonnée"},
    {std::errc::network_unreachable, "Réseau injoignable"},
    {std::errc::host_unreachable, "Serveur injoignable"},
    {std::errc::no_lock_available, "Aucun verrou disponible"},
    {std::errc::illegal_byte_sequence, "Texte mal encodé"},
    {std::errc::operation_canceled, "Opération annulée"},
    {std::errc::result_out_of_range, "Valeur hors limites"},
    {std::errc::value_too_large, "Valeur trop grande"},
    {std::errc::no_child_process, "Aucun programme fils"},
}};

std::string numbered(const std::string& what, int code)
{
    return what + " n° " + std::to_string(code);
}

} // namespace

std::string errno_text(int code)
{
    if (code == 0) {
        return "Aucune erreur";
    }
    for (const auto& [error, words] : ERRNO_WORDS) {
        if (static_cast<int>(error) == code) {
            return words;
        }
    }
    return numbered("erreur système", code);
}

std::string error_text(const std::error_code& error)
{
    const std::error_category& category = error.category();
    if (category == std::generic_category()) {
        return errno_text(error.value());
    }
    if (category == std::system_category()) {
        return system_code_text(error.value());
    }
    // The one place an error code's own message is read: a category of the program's own words it in French.
    std::string words = error.message();
    return words.empty() ? numbered(std::string("erreur ") + category.name(), error.value()) : words;
}

} // namespace velmora::core

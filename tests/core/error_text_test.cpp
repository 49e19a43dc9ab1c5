// An error's text: the program's French words for the codes a file, a folder, a lock or a connection meets,
// whichever category carries them here, a French line naming the number of any other, and a category of the
// program's own saying its own words.

#include <cerrno>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/error_text.h"

namespace velmora::core {
namespace error_text_test {

// A category of the program's own kind: its message() is its own French words.
class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "refus"; }
    std::string message(int code) const override
    {
        return code == 1 ? "un lien porte le nom du dossier" : std::string();
    }
};

const RefusalCategory REFUSALS;

TEST(ErrorText, SaysEachCodeInFrenchWhateverItsCategory)
{
    struct Case {
        std::error_code error;
        std::string text;
    };
    const Case cases[] = {
        {std::make_error_code(std::errc::permission_denied), "Accès refusé"},
        {{EACCES, std::system_category()}, "Accès refusé"},
        {{EPERM, std::system_category()}, "Opération non permise"},
        {std::make_error_code(std::errc::no_such_file_or_directory), "Fichier ou dossier introuvable"},
        {{ENOSPC, std::system_category()}, "Plus de place sur le disque"},
        {std::make_error_code(std::errc::read_only_file_system), "Disque en lecture seule"},
        {std::make_error_code(std::errc::file_exists), "Le fichier existe déjà"},
        {std::make_error_code(std::errc::not_a_directory), "Ce n'est pas un dossier"},
        {std::make_error_code(std::errc::is_a_directory), "C'est un dossier, pas un fichier"},
        // The refusal of a link at a folder's or a file's name, which the C runtime has no text for on Windows.
        {std::make_error_code(std::errc::too_many_symbolic_link_levels),
         "Lien ou jonction à la place du dossier ou du fichier attendu"},
        {std::make_error_code(std::errc::device_or_resource_busy),
         "Fichier ou ressource occupé par un autre programme"},
        {{EMFILE, std::generic_category()}, "Trop de fichiers ouverts par le programme"},
        {std::make_error_code(std::errc::invalid_argument), "Demande invalide"},
        {std::make_error_code(std::errc::timed_out), "Délai dépassé"},
        {std::make_error_code(std::errc::resource_unavailable_try_again), "Ressource momentanément indisponible"},
        {{}, "Aucune erreur"},
        // A number the program has no words for is named, in French.
        {{4242, std::generic_category()}, "erreur système n° 4242"},
        {{-7, std::system_category()}, "erreur système n° -7"},
        // The program's own category says its own words; one that has none is named by its name and number.
        {{1, REFUSALS}, "un lien porte le nom du dossier"},
        {{2, REFUSALS}, "erreur refus n° 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(c.error), c.text) << c.error.category().name() << " " << c.error.value();
    }
}

TEST(ErrorText, NoCodeIsSaidInTheCRuntimesWords)
{
    // Every number the C runtime names here, and some it does not: never its English text, never empty.
    for (int code = 1; code < 200; ++code) {
        const std::string text = error_text({code, std::generic_category()});
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_NE(text, std::generic_category().message(code)) << code;
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << code;
        EXPECT_EQ(error_text({code, std::system_category()}), text) << code;
    }
}

} // namespace error_text_test
} // namespace velmora::core

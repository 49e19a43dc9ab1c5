// A system's refusal said for a person: the program's own French words for the step, the path, and the cause in
// error_text's words, never the C runtime's English that a std::system_error's what() appends; and an error the
// standard library threw said the same way from its code and paths.

#include "core/system_failure.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/exception_barrier.h"

namespace velmora::core {
namespace system_failure_test {

TEST(SystemFailure, SaysTheStepThePathAndTheCauseInFrenchAndKeepsItsCode)
{
    const std::filesystem::path log = std::filesystem::path("/données") / "velmora.log";
    struct Case {
        const char* name;
        SystemFailure failure;
        std::error_code code;
        std::string text;
    };
    const Case cases[] = {
        {"an errno value",
         errno_failure(EACCES, "impossible d'ouvrir", log),
         {EACCES, std::generic_category()},
         "impossible d'ouvrir /données/velmora.log : Accès refusé"},
        {"a code of the system's category",
         system_failure({ENOSPC, std::system_category()}, "impossible d'écrire dans", log),
         {ENOSPC, std::system_category()},
         "impossible d'écrire dans /données/velmora.log : Plus de place sur le disque"},
        {"a step of its own words",
         SystemFailure(std::make_error_code(std::errc::device_or_resource_busy), "verrou pris"),
         std::make_error_code(std::errc::device_or_resource_busy),
         "verrou pris : Fichier ou ressource occupé par un autre programme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.failure.what(), c.text.c_str());
        EXPECT_EQ(c.failure.code(), c.code);
        // Whichever kind a caller catches, it reads the same sentence.
        try {
            throw c.failure;
        } catch (const std::filesystem::filesystem_error& caught) {
            EXPECT_EQ(system_error_text(caught), c.text);
        }
        try {
            throw c.failure;
        } catch (const std::exception& caught) {
            EXPECT_STREQ(caught.what(), c.text.c_str());
            EXPECT_EQ(exception_text(std::current_exception()), c.text);
        }
    }
}

// The standard library's own errors, whose what() is the C runtime's English ("Permission denied"): their code in
// the program's words, after the paths a filesystem_error names.
TEST(SystemFailure, SaysTheStandardLibrarysOwnErrorsFromTheirCodeAndPaths)
{
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "velmora_absent_é" / "x.log";
    std::exception_ptr thrown;
    try {
        static_cast<void>(std::filesystem::file_size(missing));
    } catch (const std::filesystem::filesystem_error&) {
        thrown = std::current_exception();
    }
    ASSERT_TRUE(thrown) << "the size of a missing file was read";
    const std::string expected = missing.string() + " : Fichier ou dossier introuvable";
    try {
        std::rethrow_exception(thrown);
    } catch (const std::system_error& caught) {
        EXPECT_EQ(system_error_text(caught), expected);
    }
    EXPECT_EQ(exception_text(thrown), expected);

    const auto plain = std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "open"));
    EXPECT_EQ(exception_text(plain), "Accès refusé");
}

} // namespace system_failure_test
} // namespace velmora::core

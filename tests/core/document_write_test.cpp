// The documents' write and their failure lines: a failed write leaves no temporary file and throws a text without
// the path; a failure line names the kind and the folder and never an exception's own text, which may hold a
// patient document's file name.

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/document_write.h"
#include "core/error_text.h"
#include "support/temporary_files.h"

namespace velmora::core {
namespace document_write_test {

namespace fs = std::filesystem;

// A distinctive file name of the kind that must not show up in a failure's text.
const std::string DOCUMENT = "Fiche_SENTINEL_Nom_20260101_101010.pdf";

// Expected texts are built with error_text, so these tests check how a line is put together and
// not the wording of each system error.
std::string message_of(std::errc code)
{
    return error_text(std::make_error_code(code));
}

TEST(DocumentWrite, WritesTheBytesAndAFailureLeavesNeitherTheTemporaryFileNorThePathInItsText)
{
    QTemporaryDir dir;
    // Nobody makes this folder beforehand: the write below has to create it to succeed.
    const fs::path folder = fs::path(dir.path().toStdString()) / "Entretiens";
    write_document(file_below(folder / DOCUMENT, 1), "%PDF-1.7");
    std::ifstream in(folder / DOCUMENT);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "%PDF-1.7");

    const fs::path blocked = folder / ("autre_" + DOCUMENT);
    // A folder at the document's own name makes the write fail in a way that does not depend on
    // the account's rights.
    fs::create_directories(blocked);
    try {
        write_document(file_below(blocked, 1), "%PDF-1.7");
        // Without this line a write that threw nothing would pass the test unnoticed.
        FAIL() << "a folder stands where the document goes";
    } catch (const DocumentError& error) {
        // The whole text is compared, so a path added anywhere in it would fail the check.
        EXPECT_EQ(std::string(error.what()), "écriture refusée : " + message_of(std::errc::is_a_directory));
    }
    EXPECT_EQ(velmora::testing::temporary_files_beside(blocked), std::vector<std::string> {});
    // The folder in the way must survive the failed write.
    EXPECT_TRUE(fs::is_directory(blocked));
}

TEST(DocumentWrite, AFailureLineNamesTheKindAndTheFolderOnly)
{
    const fs::path folder = fs::path("/srv/Documents/Entretiens AVK");
    const fs::path document = folder / DOCUMENT;
    struct Case {
        // An exception_ptr can hold anything thrown, so the table also covers an int, which is no
        // std::exception, and a null pointer.
        std::exception_ptr error;
        std::string line;
    };
    const Case cases[] = {
        {std::make_exception_ptr(DocumentError("écriture refusée : disque plein")),
         "écriture refusée : disque plein (dossier Entretiens AVK)"},
        {std::make_exception_ptr(fs::filesystem_error("cannot rename", document, document,
                                                      std::make_error_code(std::errc::no_space_on_device))),
         "erreur système : " + message_of(std::errc::no_space_on_device) + " (dossier Entretiens AVK)"},
        {std::make_exception_ptr(std::runtime_error("can't open " + document.string())),
         "composition impossible (dossier Entretiens AVK)"},
        {std::make_exception_ptr(std::bad_alloc()), "mémoire insuffisante (dossier Entretiens AVK)"},
        {std::make_exception_ptr(42), "composition impossible (dossier Entretiens AVK)"},
        {nullptr, "échec inconnu (dossier Entretiens AVK)"},
    };
    for (const Case& c : cases) {
        // The filesystem_error and the runtime_error both carry the document's path. The first is
        // told by its error code, the second by a general phrase, so neither lets the name
        // through.
        EXPECT_EQ(document_failure_text(c.error, folder), c.line);
    }
    // Appending an empty name adds a trailing separator, after which the path's last component is
    // empty. The line must still name the folder.
    EXPECT_EQ(document_failure_text(cases[0].error, folder / ""), cases[0].line) << "a trailing separator";
    // An empty path has no name to show, so a fixed phrase takes its place.
    EXPECT_EQ(document_failure_text(cases[0].error, {}), "écriture refusée : disque plein (dossier par défaut)");
}

} // namespace document_write_test
} // namespace velmora::core

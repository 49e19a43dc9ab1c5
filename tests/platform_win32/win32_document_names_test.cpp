// A patient document's name on disk: the sheets, the official forms and the consent form are named with the
// patient's names as UTF-8 text ("<prefix>_<nom>_<prenom>_<time>.pdf"), joined to their folder through core's
// conversion and written through core::write_document. Windows lists them under the same names, compared as UTF-16.

#include "core/document_write.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/utf8_path.h"
#include "fixture_process.h"

namespace velmora::core {
namespace win32_document_names_test {

// The names of the folder's files, as Windows lists them.
std::set<std::wstring> listed_names(const std::filesystem::path& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found {};
    const std::wstring pattern = (folder / L"*").wstring();
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.insert(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::wstring wide(std::string_view utf8)
{
    const std::u16string units = utf16_from_utf8(utf8);
    return {units.begin(), units.end()};
}

std::string content_of(const std::wstring& file)
{
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocumentNames, AnAccentedPatientsSheetFormAndConsentKeepTheirNamesOnDisk)
{
    // The names as the sheet, the official form and the consent form make them, both names cleaned (accented
    // Latin-1 letters kept).
    const std::string names[] = {
        "AVK_H\xC3\x89L\xC3\x88NE_Zo\xC3\xA9_20261229_101500.pdf", // HÉLÈNE, Zoé
        "AVK_NO\xC3\x8BL_\xC3\x89LO\xC3\x8FSE_20261229_101501.pdf", // NOËL, ÉLOÏSE
        "AVK_Dupont_Jean_20261229_101502.pdf", // ASCII alike either way
        "AMELI_cerfa-12345_E2_L\xC3\x89GER_Fran\xC3\xA7oise_20261229_101503.pdf", // LÉGER, Françoise
        "Accord_Tavelle_Lef\xC3\xA8vre_Ana\xC3\xAFs_20261229_101504.pdf", // Lefèvre, Anaïs
    };
    // An accented kind folder too, made by the write.
    const std::filesystem::path folder
        = platform::win32_test::test_folder() / L"OVELA documents" / path_from_utf8("Kit d\xC3\xA9pistage colorectal");
    std::filesystem::remove_all(folder.parent_path());

    std::set<std::wstring> expected;
    for (const std::string& name : names) {
        write_document(file_below(folder / path_from_utf8(name), 0), "%PDF-1.4 " + name);
        expected.insert(wide(name));
    }

    ASSERT_TRUE(std::filesystem::is_directory(platform::win32_test::test_folder() / L"OVELA documents"
                                              / L"Kit d\u00e9pistage colorectal"));
    const std::set<std::wstring> listed = listed_names(folder);
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(listed.contains(L"AVK_H\u00c9L\u00c8NE_Zo\u00e9_20261229_101500.pdf"));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(content_of((folder / wide(name)).wstring()), "%PDF-1.4 " + name);
    }
}

} // namespace win32_document_names_test
} // namespace velmora::core

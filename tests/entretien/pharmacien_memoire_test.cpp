/*
 * Checks the small JSON file that remembers pharmacist names: "dernier" holds the last name given,
 * and "par_operateur" holds one name per operator. Tests write through memoriser_pharmacien or
 * plant raw bytes with ecrire, then check the result through charger_pharmacien, the parsed object
 * or the exact file text. Each test has its own temporary folder, so it begins with no file.
 */
#include "entretien/pharmacien_memoire.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::entretien {
namespace pharmacien_memoire_test {

using Json = nlohmann::ordered_json;

struct PharmacienMemoireTest : ::testing::Test {
    QTemporaryDir dir;
    // The "config" folder does not exist at first, so the first memorisation has to create it.
    std::filesystem::path chemin = std::filesystem::path(dir.path().toStdString()) / "config" / "entretien_pharmacien.json";

    // The marker keeps a missing file distinct from an empty one in a failed comparison.
    std::string contenu() const { return core::read_file_bytes(chemin).value_or("<absent>"); }
    // Binary mode puts the bytes on disk unchanged on every platform, which matters for the exact
    // text comparisons.
    void ecrire(const std::string& bytes) const
    {
        std::filesystem::create_directories(chemin.parent_path());
        std::ofstream(chemin, std::ios::binary) << bytes;
    }
};

TEST_F(PharmacienMemoireTest, FirstMemorisationWritesTheExactCompactFile)
{
    EXPECT_EQ(charger_pharmacien(nullptr, chemin), "");
    EXPECT_EQ(charger_pharmacien(7, chemin), "");
    memoriser_pharmacien("  Dr Hélène Roux ", 7, chemin);
    // The name is trimmed, the numeric operator 7 becomes the string key "7", and accents are
    // written as UTF-8, not as escapes.
    EXPECT_EQ(contenu(), R"({"dernier": "Dr Hélène Roux", "par_operateur": {"7": "Dr Hélène Roux"}})");
    EXPECT_EQ(velmora::testing::temporary_files_beside(chemin), std::vector<std::string> {});
}

TEST_F(PharmacienMemoireTest, AKnownOperatorGetsOnlyTheirOwnName)
{
    memoriser_pharmacien("Dr A", 7, chemin);
    memoriser_pharmacien("Dr B", "3", chemin);
    EXPECT_EQ(charger_pharmacien(7, chemin), "Dr A");
    EXPECT_EQ(charger_pharmacien(3, chemin), "Dr B"); // 3 and "3" are one operator
    // A null or empty operator means nobody is identified, so the last name memorised by anyone is
    // returned: Dr B, written after Dr A.
    EXPECT_EQ(charger_pharmacien(nullptr, chemin), "Dr B");
    EXPECT_EQ(charger_pharmacien("", chemin), "Dr B");
    EXPECT_EQ(charger_pharmacien(0, chemin), ""); // operator 0 is known, with no entry
    memoriser_pharmacien("Dr Zero", 0, chemin);
    EXPECT_EQ(charger_pharmacien("0", chemin), "Dr Zero");
}

TEST_F(PharmacienMemoireTest, BlankNamesWriteNothingAndLongNamesAreCut)
{
    ecrire(R"({"dernier": "Dr A", "autre": [1, 2]})");
    memoriser_pharmacien("   ", 7, chemin);
    memoriser_pharmacien(nullptr, 7, chemin);
    // A blank or null name must leave the file untouched byte for byte, not rewrite it in another
    // layout.
    EXPECT_EQ(contenu(), R"({"dernier": "Dr A", "autre": [1, 2]})");

    // A null operator updates "dernier" alone. The name is cut from 100 characters to 80.
    memoriser_pharmacien(std::string(100, 'x'), nullptr, chemin);
    EXPECT_EQ(charger_pharmacien(nullptr, chemin), std::string(80, 'x'));
    EXPECT_EQ(_lire_pharmaciens(chemin)["autre"], Json::parse("[1, 2]")); // other members survive
}

TEST_F(PharmacienMemoireTest, KeepsTheFiftyMostRecentOperators)
{
    for (int op = 1; op <= 50; ++op) {
        memoriser_pharmacien("Dr " + std::to_string(op), op, chemin);
    }
    memoriser_pharmacien("Dr 1 encore", 1, chemin); // moves operator 1 to the end, drops nobody
    EXPECT_EQ(_lire_pharmaciens(chemin)["par_operateur"].size(), 50U);
    // Entries are kept oldest first. After operator 1 moved to the end the order is 2, 3 ... 50,
    // 1, so adding 51 drops 2 and leaves 3 in front, with 50 entries again.
    memoriser_pharmacien("Dr 51", 51, chemin);
    const Json par_operateur = _lire_pharmaciens(chemin)["par_operateur"];
    EXPECT_EQ(par_operateur.size(), 50U);
    EXPECT_FALSE(par_operateur.contains("2"));
    EXPECT_EQ(par_operateur.begin().key(), "3");
    EXPECT_EQ(charger_pharmacien(1, chemin), "Dr 1 encore");
}

TEST_F(PharmacienMemoireTest, UnreadableFilesReadEmptyAndAreReplaced)
{
    // A byte order mark before valid JSON, valid JSON that is not an object, and text that is not
    // JSON.
    const std::string fichiers[] = {"\xEF\xBB\xBF{\"dernier\": \"Dr A\"}", "[1, 2]", "{pas du json"};
    for (const std::string& bytes : fichiers) {
        ecrire(bytes);
        EXPECT_EQ(_lire_pharmaciens(chemin), Json::object()) << bytes;
        EXPECT_EQ(charger_pharmacien(nullptr, chemin), "") << bytes;
        memoriser_pharmacien("Dr N", nullptr, chemin);
        // Nothing of the unreadable content is carried over, and without an operator no
        // "par_operateur" member is created.
        EXPECT_EQ(contenu(), R"({"dernier": "Dr N"})");
    }
    // A par_operateur that is not an object reads as no entry and is replaced by this operator alone.
    ecrire(R"({"dernier": "Dr A", "par_operateur": ["x"]})");
    // Operator 5 is known, so "Dr A" is not offered even though its own entry cannot be read.
    EXPECT_EQ(charger_pharmacien(5, chemin), "");
    memoriser_pharmacien("Dr C", 5, chemin);
    EXPECT_EQ(contenu(), R"({"dernier": "Dr C", "par_operateur": {"5": "Dr C"}})");
}

TEST_F(PharmacienMemoireTest, AFailedWriteIsLoggedWithoutThePathAndKeepsTheFile)
{
    testing::LogCapture capture("velmora.entretien");
    // The data folder that should hold the file's folder is a file: nothing can be written under it.
    const std::filesystem::path bloque = std::filesystem::path(dir.path().toStdString()) / "bloque";
    std::ofstream(bloque) << "x";
    // The failure must not escape as an exception: memorising is optional, and the only trace is
    // one debug line.
    memoriser_pharmacien("Dr A", 1, bloque / "config" / "entretien_pharmacien.json");
    const auto lignes = capture.messages(spdlog::level::debug);
    ASSERT_EQ(lignes.size(), 1U);
    EXPECT_TRUE(lignes[0].starts_with("[ENTRETIEN] pharmacien non mémorisé : "));
    // The system's error text often quotes the path, so the logged message has to leave it out.
    EXPECT_EQ(lignes[0].find(dir.path().toStdString()), std::string::npos);
}

TEST(CheminPharmacien, UnderTheDataFolderConfig)
{
    // ProgramData is set here, so it must win over default_program_data, which points elsewhere.
    const platform::FolderInputs inputs{.environment = [](const std::string& name) -> std::optional<std::string> {
                                            if (name == "ProgramData") {
                                                return "/tmp/pd";
                                            }
                                            return std::nullopt;
                                        },
                                        .folder_map = {},
                                        .default_program_data = "/nulle/part"};
    EXPECT_EQ(_chemin_pharmacien(inputs), std::filesystem::path("/tmp/pd/Velmora/config/entretien_pharmacien.json"));
}

} // namespace pharmacien_memoire_test
} // namespace velmora::entretien

#include "vouchers/prescripteur.h"

#include <algorithm>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/unicode_text.h"
#include "support/log_capture.h"

namespace velmora::vouchers::prescripteur_test {

namespace fs = std::filesystem;

class PrescripteurFile : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    fs::path file() const { return fs::path(dir_.path().toStdString()) / "config" / "bon_vaccin.json"; }
    void write(const std::string& bytes) const
    {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
};

TEST_F(PrescripteurFile, RoundTripInTheFileFormat)
{
    const std::string long_name = "  Dr " + std::string(130, 'x') + " ";
    sauver_prescripteur({.textes = {{"prescripteur", "Hélène 😀"}, {"identifiant", " 10001234567 "}}}, file());
    EXPECT_EQ(core::read_file_bytes(file()),
              R"({"prescripteur": "H\u00e9l\u00e8ne \ud83d\ude00", "identifiant": "10001234567"})");
    EXPECT_EQ(charger_prescripteur(file()), (Prescripteur{"Hélène 😀", "10001234567"}));
    EXPECT_FALSE(fs::exists(file().string() + ".tmp"));

    sauver_prescripteur({.textes = {{"prescripteur", long_name}}}, file());
    EXPECT_EQ(charger_prescripteur(file()), (Prescripteur{"Dr " + std::string(117, 'x'), ""}));
}

TEST_F(PrescripteurFile, UnreadableFilesGiveAnEmptyPrescriber)
{
    struct Case {
        const char* nom;
        std::string bytes;
        Prescripteur attendu;
    };
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"prescripteur\": \"A\", \"identifiant\": \"1\"}", {}},
        {"array", "[\"A\", \"1\"]", {}},
        {"not JSON", "{prescripteur", {}},
        {"other members, one missing", R"({"x": 1, "identifiant": "  7 "})", {"", "7"}},
        {"empty-like values", R"({"prescripteur": 0, "identifiant": false})", {"", ""}},
        {"a number", R"({"prescripteur": "P", "identifiant": 12})", {"P", "12"}},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        EXPECT_EQ(charger_prescripteur(file()), c.attendu) << c.nom;
    }
    EXPECT_EQ(charger_prescripteur(file().parent_path() / "none.json"), Prescripteur{});
}

TEST_F(PrescripteurFile, AFileOverItsCapOrNestedTooDeepGivesAnEmptyPrescriber)
{
    write(R"({"prescripteur": ")" + std::string(PRESCRIPTEUR_FICHIER_MAX, 'P') + R"(", "identifiant": "1"})");
    EXPECT_EQ(charger_prescripteur(file()), Prescripteur {});
    write(R"({"identifiant": "1", "x": )" + std::string(10000, '[') + std::string(10000, ']') + "}");
    EXPECT_EQ(charger_prescripteur(file()), Prescripteur {});
}

TEST_F(PrescripteurFile, AByteOrderMarkAmongTheLeadingBlanksIsNoCharacterOfTheText)
{
    // A text that starts with U+FEFF loses it when converted as a whole: the reader passes over every mark left at
    // the start once the blanks are stripped, so what it gives reads back as itself.
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string value;
        std::string read;
    } cases[] = {
        {" " + mark, ""},
        {" " + mark + " Dr A ", "Dr A"},
        {"  " + mark + mark + "\u00a0x " + mark, "x " + mark},
        {"Dr" + mark, "Dr" + mark},
    };
    for (const auto& c : cases) {
        write(R"({"prescripteur": ")" + c.value + R"(", "identifiant": "1"})");
        const Prescripteur read = charger_prescripteur(file());
        EXPECT_EQ(read.prescripteur, c.read) << c.value;
        EXPECT_EQ(core::qstring(read.prescripteur).toStdString(), read.prescripteur) << c.value;
        EXPECT_EQ(texte_prescripteur({c.value, ""}),
                  R"({"prescripteur": )" + nlohmann::json(c.read).dump(-1, ' ', true) + R"(, "identifiant": ""})")
            << c.value;
    }
}

// Python's text.strip()[:120], converting the whole text: what the cut made before converting must give.
std::string strip_then_cut(const std::string& text)
{
    const std::u32string points = core::python_trimmed(core::qstring(text)).toStdU32String();
    return QString::fromStdU32String(points.substr(0, std::min<std::size_t>(points.size(), PRESCRIPTEUR_MAX)))
        .toStdString();
}

TEST(PrescripteurCut, CutBeforeConvertingGivesTheStrippedTextsFirstCharacters)
{
    const std::string emoji = "\U0001F600";
    const std::string texts[] = {
        "",
        "   ",
        std::string(10000, ' ') + "Dr Martin" + std::string(10000, ' '),
        std::string(119, 'x') + " " + std::string(5000, ' '),
        std::string(119, 'x') + " " + std::string(5000, ' ') + "y",
        std::string(121, 'x') + "\u00a0\u2003 ",
        "\u3000" +
            [&] {
                std::string s;
                for (int i = 0; i < 130; ++i) {
                    s += emoji;
                }
                return s;
            }(),
        std::string(30, 'a') + "\xff\xfe\xc3" + std::string(200, 'b'),
        std::string(118, 'z') + "\xc3",
        std::string(2U << 20U, 'L'),
    };
    for (const std::string& text : texts) {
        const std::string expected = nlohmann::json(strip_then_cut(text)).dump(-1, ' ', true);
        EXPECT_EQ(texte_prescripteur({text, ""}), R"({"prescripteur": )" + expected + R"(, "identifiant": ""})")
            << text.substr(0, 40);
    }
}

TEST_F(PrescripteurFile, AWriteRefusedIsLoggedWithoutPath)
{
    write("");
    const fs::path blocked = file() / "config" / "under_a_file.json"; // its data folder is a file
    testing::LogCapture log("velmora.entretien");
    sauver_prescripteur({.textes = {{"prescripteur", "P"}}}, blocked);
    const auto lines = log.messages(spdlog::level::debug);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ENTRETIEN] prescripteur bon vaccin non enregistré : ", 0), 0u);
    EXPECT_EQ(lines[0].find(dir_.path().toStdString()), std::string::npos);
}

TEST(PrescripteurPath, UnderTheDataFolder)
{
    platform::FolderInputs inputs{.environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "ProgramData" ? std::optional<std::string>("/pd") : std::nullopt;
    }};
    EXPECT_EQ(_chemin_prescripteur(inputs), fs::path("/pd/Velmora/config/bon_vaccin.json"));
}

} // namespace velmora::vouchers::prescripteur_test

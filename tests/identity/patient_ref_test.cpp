#include "identity/patient_ref.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Digests below were computed once, independently of this code, with `printf '%s' '<hashed text>' | sha256sum`.

namespace velmora::identity {
namespace patient_ref_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

std::vector<std::string> texts(const std::vector<QString>& tokens)
{
    std::vector<std::string> out;
    for (const QString& token : tokens) {
        out.push_back(token.toStdString());
    }
    return out;
}

std::vector<std::string> genres(const std::vector<FingerprintAlias>& aliases)
{
    std::vector<std::string> out;
    for (const auto& alias : aliases) {
        out.push_back(alias.genre);
    }
    return out;
}

const QString PHARMA = u8("750012345");
const QString BORN = u8("12/03/1985");

// "750012345:accomp:v2:jean martin|1985-03-12"
constexpr const char* V2_JEAN_MARTIN = "d5ee99095934c1df016e91f66adc58b9617141931e428bfbe016d2668bfa6e92";

TEST(PatientRef, WorkedExampleWithAUsageName)
{
    const QString nom = u8("DUPONT EP MARTIN");
    const QString prenom = u8("JEAN");

    EXPECT_EQ(detail::_texte_empreinte(PHARMA, nom, prenom, BORN), u8("750012345:accomp:v2:dupont jean|1985-03-12"));
    EXPECT_EQ(empreinte(PHARMA, nom, prenom, BORN),
              "fc6ed9fa0e5c4c79a047a5b998fdd6e136adbac7f570287efaf55f444e2ebdc2");

    const auto alias_texts = detail::_textes_alias(PHARMA, nom, prenom, BORN, {});
    ASSERT_EQ(alias_texts.size(), 4U);
    const std::pair<const char*, const char*> expected_texts[] = {
        {"v2a", "750012345:accomp:v2:jean martin|1985-03-12"},
        {"v1", "750012345:accomp:dupont ep martin jean|1985-03-12"},
        {"nom", "750012345:accomp:nom:dupont|1985-03-12"},
        {"phon", "750012345:accomp:phon:d153|j|1985-03-12"},
    };
    for (std::size_t i = 0; i < alias_texts.size(); ++i) {
        EXPECT_EQ(alias_texts[i].genre, expected_texts[i].first);
        EXPECT_EQ(alias_texts[i].texte.toStdString(), expected_texts[i].second);
    }

    EXPECT_THAT(alias_refs(PHARMA, nom, prenom, BORN),
                ElementsAre(FingerprintAlias{"v2a", V2_JEAN_MARTIN},
                            FingerprintAlias{"v1", "eae1cf4acbc1b05375d90583bede421edf2370f43d78a1093f14f1530379cc5f"},
                            FingerprintAlias{"nom", "7916266e6b8517966575af0c83d3a09523341637abc35094dc08038c31dd3982"},
                            FingerprintAlias{"phon",
                                             "5cf1e48dbefbd8acf9f975926f932caaadc5ebde6f09d58c45ccec671cf232c2"}));
    EXPECT_EQ(empreinte_v1(PHARMA, nom, prenom, BORN),
              "eae1cf4acbc1b05375d90583bede421edf2370f43d78a1093f14f1530379cc5f");

    // The "v2a" alias is the main fingerprint of the usage name.
    EXPECT_EQ(empreinte(PHARMA, u8("MARTIN"), u8("JEAN"), BORN), V2_JEAN_MARTIN);
}

TEST(PatientRef, MainFingerprintIgnoresOrderSplitCaseAccentsCivilitiesAndInitials)
{
    const std::pair<const char*, const char*> same_person[] = {
        {"MARTIN", "JEAN"},      {"JEAN", "MARTIN"},  {"JEAN MARTIN", ""},   {"MARTÍN", "Jean"},
        {"martin  ", "jean"},    {"MARTIN", "Jean P."}, {"M. MARTIN", "JEAN"}, {"Monsieur Martin", "Jean Jean"},
        {"MARTIN", "EP JEAN"}, // marker words never count in the first name
    };
    for (const auto& [nom, prenom] : same_person) {
        SCOPED_TRACE(std::string(nom) + " / " + prenom);
        EXPECT_EQ(detail::_texte_empreinte(PHARMA, u8(nom), u8(prenom), BORN),
                  u8("750012345:accomp:v2:jean martin|1985-03-12"));
        EXPECT_EQ(empreinte(PHARMA, u8(nom), u8(prenom), BORN), V2_JEAN_MARTIN);
    }
    for (const char* born : {"1985-03-12", "12031985", "19850312", "1985-03-12 00:00:00", "12.3.1985"}) {
        SCOPED_TRACE(born);
        EXPECT_EQ(empreinte(PHARMA, u8("MARTIN"), u8("JEAN"), u8(born)), V2_JEAN_MARTIN);
    }
    EXPECT_EQ(empreinte(PHARMA, u8("Mme DUPONT"), u8("Marie"), BORN),
              empreinte(PHARMA, u8("DUPONT"), u8("Marie"), BORN));
}

TEST(PatientRef, HashedTextEdgeCases)
{
    // Lone initials stay when nothing else is left.
    EXPECT_EQ(detail::_texte_empreinte(PHARMA, u8("X"), u8("Y"), BORN), u8("750012345:accomp:v2:x y|1985-03-12"));
    EXPECT_EQ(empreinte(PHARMA, u8("X"), u8("Y"), BORN),
              "1e0d94182c4b0c2936cfffc93b7971dfe919f39c5ce226d79804557def6f0ac8");
    // An empty pharmacy number is hashed all the same.
    EXPECT_EQ(empreinte(QString(), u8("MARTIN"), u8("JEAN"), BORN),
              "3a3d139acd469fbaa1c387c3c77933c156dce988cde7144220cdbb9ae24134a3");
    // The pharmacy number is taken as given and encoded in UTF-8.
    EXPECT_EQ(empreinte(u8("Pharmacie é"), u8("MARTIN"), u8("JEAN"), BORN),
              "db6f9dca71308fe77564103299d776fa040c8c234008c92251520cf86e1d19ee");
    // Digits are tokens too, sorted before letters.
    EXPECT_EQ(empreinte(PHARMA, u8("12345"), u8("JEAN"), BORN),
              "49d3af2dc5d6106c154aa9c14d27e6da8a81ec7436529a9e91912f7d938e2ea8");
}

TEST(PatientRef, NoMainFingerprintWithoutNameTokenOrReadableBirthDate)
{
    struct Case {
        QString nom;
        QString prenom;
        QString naissance;
        const char* why;
    };
    const Case cases[] = {
        {u8("M."), u8("Dr"), BORN, "civilities only"},
        {u8("EP MARTIN"), u8(""), BORN, "the marker stands first"},
        {u8("--"), QString(), BORN, "punctuation only"},
        {QString(), QString(), BORN, "nothing"},
        {u8("MARTIN"), u8("JEAN"), u8("12/03/85"), "two-digit year"},
        {u8("MARTIN"), u8("JEAN"), u8(""), "no birth date"},
        {u8("MARTIN"), u8("JEAN"), QString(), "missing birth date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(empreinte(PHARMA, c.nom, c.prenom, c.naissance), std::nullopt);
        EXPECT_THAT(alias_refs(PHARMA, c.nom, c.prenom, c.naissance), IsEmpty());
        // Only the NIR alias survives without a name token or a birth date.
        EXPECT_THAT(genres(alias_refs(PHARMA, c.nom, c.prenom, c.naissance, u8("1850375123456"))), ElementsAre("nir"));
    }
    EXPECT_EQ(empreinte_v1(PHARMA, u8("--"), u8(""), BORN), std::nullopt);
    EXPECT_EQ(empreinte_v1(PHARMA, u8("MARTIN"), u8("JEAN"), u8("")), std::nullopt);
}

TEST(PatientRef, DecompositionSplitsTheUsageName)
{
    struct Case {
        const char* nom;
        const char* prenom;
        std::vector<std::string> identite;
        std::vector<std::string> usage;
    };
    const Case cases[] = {
        {"DUPONT EP MARTIN", "JEAN", {"dupont", "jean"}, {"martin", "jean"}},
        {"DUPONT EP MARTIN JEAN", "", {"dupont"}, {"martin", "jean"}},
        {"DUPONT NEE DURAND EP MARTIN", "ANNE", {"dupont", "anne"}, {"durand", "martin", "anne"}},
        {"Épouse Martin", "Zoé", {"zoe"}, {"martin", "zoe"}},
        {"", "JEAN MARTIN", {"jean", "martin"}, {}},
        {"EP MARTIN", "", {}, {"martin"}},
        {"MARTIN", "EP JEAN", {"martin", "jean"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nom) + " / " + c.prenom);
        const Decomposition d = decomposer(u8(c.nom), u8(c.prenom));
        EXPECT_EQ(texts(d.identite), c.identite);
        EXPECT_EQ(texts(d.usage), c.usage);
    }
}

TEST(PatientRef, AliasEdgeCases)
{
    // Usage name in the one-field label: the "v2a" alias is hashed with kind "v2".
    EXPECT_EQ(detail::_texte_empreinte(PHARMA, u8("DUPONT EP MARTIN JEAN"), u8(""), BORN),
              u8("750012345:accomp:v2:dupont|1985-03-12"));
    EXPECT_EQ(empreinte(PHARMA, u8("DUPONT EP MARTIN JEAN"), u8(""), BORN),
              "cbcff2a0b489d28df234d608752d4811b9ed7357777ed466bf54066cc52522d9");
    const auto one_field = alias_refs(PHARMA, u8("DUPONT EP MARTIN JEAN"), u8(""), BORN);
    ASSERT_FALSE(one_field.empty());
    EXPECT_EQ(one_field.front(), (FingerprintAlias{"v2a", V2_JEAN_MARTIN}));

    // The usage set equals the identity set: no "v2a".
    EXPECT_THAT(genres(alias_refs(PHARMA, u8("DUPONT EP DUPONT"), u8("JEAN"), BORN)),
                ElementsAre("v1", "nom", "phon"));

    struct Case {
        const char* nom;
        const char* prenom;
        const char* nom_text;
        const char* phon_text;
    };
    const Case cases[] = {
        // The family token falls back to the first identity token; the initial comes from the first name.
        {"", "JEAN MARTIN", "750012345:accomp:nom:jean|1985-03-12", "750012345:accomp:phon:j500|j|1985-03-12"},
        // Marker words stay in the family token.
        {"Épouse Martin", "Zoé", "750012345:accomp:nom:epouse|1985-03-12", "750012345:accomp:phon:e120|z|1985-03-12"},
        // A family token without letters has an empty Soundex code.
        {"12345", "JEAN", "750012345:accomp:nom:12345|1985-03-12", "750012345:accomp:phon:|j|1985-03-12"},
        {"MARTIN", "", "750012345:accomp:nom:martin|1985-03-12", "750012345:accomp:phon:m635||1985-03-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nom) + " / " + c.prenom);
        const auto aliases = detail::_textes_alias(PHARMA, u8(c.nom), u8(c.prenom), BORN, {});
        ASSERT_GE(aliases.size(), 2U);
        EXPECT_EQ(aliases[aliases.size() - 2].genre, "nom");
        EXPECT_EQ(aliases[aliases.size() - 2].texte.toStdString(), c.nom_text);
        EXPECT_EQ(aliases.back().genre, "phon");
        EXPECT_EQ(aliases.back().texte.toStdString(), c.phon_text);
    }
    EXPECT_EQ(alias_refs(PHARMA, u8("12345"), u8("JEAN"), BORN).back(),
              (FingerprintAlias{"phon", "b6a6cd785a4110a8207e35ed47b5a768c8d90863af107d25e6eb246d518459fa"}));
}

TEST(PatientRef, NirAlias)
{
    const FingerprintAlias nir{"nir", "e322ee79d24b62ac1a25e361f960dc769085e71835e30190a5c4acb3308ba090"};
    // With or without its key, and without a birth date: the "nir" alias alone.
    for (const char* number : {"1 85 03 75 123 456 78", "1850375123456"}) {
        SCOPED_TRACE(number);
        EXPECT_THAT(alias_refs(PHARMA, u8("MARTIN"), u8("JEAN"), u8(""), u8(number)), ElementsAre(nir));
    }
    EXPECT_THAT(alias_refs(PHARMA, u8("MARTIN"), u8("JEAN"), u8(""), u8("185037512345")), IsEmpty());
    EXPECT_THAT(alias_refs(PHARMA, u8("MARTIN"), u8("JEAN"), u8(""), u8("2 85 05 2A 123 456 78")),
                ElementsAre(FingerprintAlias{"nir",
                                             "b160d3ce52db13fdd32d1bb36e9505dc6ffcce289762ca501fa564f249fb556e"}));

    // With everything: the kinds in their fixed order, all distinct, none equal to the main fingerprint.
    const QString nom = u8("DUPONT EP MARTIN");
    const auto all = alias_refs(PHARMA, nom, u8("JEAN"), BORN, u8("185037512345678"));
    EXPECT_THAT(genres(all), ElementsAre("nir", "v2a", "v1", "nom", "phon"));
    EXPECT_EQ(all.front(), nir);
    const auto main = empreinte(PHARMA, nom, u8("JEAN"), BORN);
    ASSERT_TRUE(main.has_value());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(all[i].hash, *main);
        EXPECT_EQ(all[i].hash.size(), 64U);
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_NE(all[i].hash, all[j].hash);
        }
    }
    EXPECT_EQ(alias_refs(PHARMA, nom, u8("JEAN"), BORN, u8("185037512345678")), all); // deterministic
}

TEST(PatientRef, Soundex)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Ashcraft", "a261"}, // "h" does not separate s from c
        {"Tymczak", "t522"},  // a vowel separates two "2" codes
        {"Pfister", "p236"},  // a second letter with the first letter's code is skipped
        {"Lee", "l000"},
        {"MARTIN", "m635"},  {"MARTAIN", "m635"}, {"MARTIM", "m635"},
        {"DUPONT", "d153"},
        {"Müller-Lüdenscheidt", "m464"},
        {"12345", ""},
        {"", ""},
    };
    for (const auto& [mot, code] : cases) {
        SCOPED_TRACE(mot);
        EXPECT_EQ(detail::_soundex(u8(mot)).toStdString(), code);
    }
}

TEST(PatientRef, TokensAndTokenSets)
{
    const std::pair<const char*, std::vector<std::string>> tokens[] = {
        {"Jean P.", {"jean"}},
        {"M.", {}},
        {"X", {"x"}},
        {"A B", {"a", "b"}},
        {"Dr Jean-Pierre", {"jean", "pierre"}},
        {"DUPONT EP MARTIN", {"dupont", "ep", "martin"}},
        {"", {}},
    };
    for (const auto& [text, expected] : tokens) {
        SCOPED_TRACE(text);
        EXPECT_EQ(texts(detail::_jetons(u8(text))), expected);
    }
    EXPECT_EQ(detail::_ensemble({u8("martin"), u8("jean"), u8("martin")}), u8("jean martin"));
    EXPECT_EQ(detail::_ensemble({u8("b"), u8("ab"), u8("a"), u8("2a")}), u8("2a a ab b"));
    EXPECT_EQ(detail::_ensemble({}), QString());
}

TEST(PatientRef, AliasWireForm)
{
    const nlohmann::ordered_json wire = alias_refs(PHARMA, u8("MARTIN"), u8("JEAN"), u8(""), u8("1850375123456"));
    EXPECT_EQ(wire.dump(),
              R"([{"genre":"nir","hash":"e322ee79d24b62ac1a25e361f960dc769085e71835e30190a5c4acb3308ba090"}])");
}

} // namespace
} // namespace velmora::identity

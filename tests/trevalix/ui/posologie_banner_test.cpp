#include "trevalix/ui/posologie_banner.h"
#include "trevalix/ui/posologie_style.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::ui::posologie_banner_test {

using nlohmann::json;

TEST(PosologieBannerTest, BannerTextFollowsTheFirstRuleThatApplies)
{
    struct Case {
        const char* mode;
        bool lecture;
        int n_ordo;
        int manque;
        int n_panier;
        const char* text;
    };
    const Case cases[] = {
        {"ordonnance", false, 3, 0, 0, "Ordonnance lue : 3 médicaments, posologies remplies"},
        {"ordonnance", false, 1, 0, 0, "Ordonnance lue : 1 médicament, posologies remplies"},
        {"ordonnance", false, 1, 1, 0, "Ordonnance lue : 1 médicament, 1 posologie à compléter"},
        {"ordonnance", false, 4, 2, 1, "Ordonnance lue : 4 médicaments, 2 posologies à compléter"},
        {"ordonnance", true, 3, 0, 0, "Lecture de l'ordonnance en cours…"},
        {"vide", true, 0, 0, 0, "Lecture de l'ordonnance en cours…"},
        {"ordonnance", false, 0, 0, 5, ""},
        {"panier", false, 0, 0, 2, "Posologies à saisir. Scannez l'ordonnance pour les remplir automatiquement."},
        {"panier", false, 0, 0, 0, ""},
        {"vide", false, 0, 0, 0, ""},
        {"ordonnance", false, 1234, 0, 0, "Ordonnance lue : 1234 médicaments, posologies remplies"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texte_bandeau(QString::fromUtf8(c.mode), c.lecture, c.n_ordo, c.manque, c.n_panier),
                  QString::fromUtf8(c.text))
            << c.mode << ' ' << c.n_ordo << ' ' << c.manque << ' ' << c.n_panier;
    }
}

TEST(PosologieBannerTest, CountsBlankPrescriptionPosologiesAndIgnoresHandLines)
{
    const std::vector<BannerLine> ordo{{SOURCE_ORDONNANCE, "1 cp matin"},
                                       {SOURCE_ORDONNANCE, " \n "},
                                       {SOURCE_PANIER, ""},
                                       {SOURCE_MANUEL, ""}};
    EXPECT_EQ(banner_for_lines("ordonnance", false, ordo), "Ordonnance lue : 2 médicaments, 1 posologie à compléter");

    EXPECT_EQ(banner_for_lines("panier", false, {{SOURCE_MANUEL, ""}}), "");
    EXPECT_EQ(banner_for_lines("panier", false, {{SOURCE_PANIER, "1 cp"}}),
              "Posologies à saisir. Scannez l'ordonnance pour les remplir automatiquement.");
}

TEST(PosologieBannerTest, TitleAndPrintAllButtonCountTheLines)
{
    const ScaleFunction doubled = [](double px) { return static_cast<int>(px * 2); };
    const QString head = "<span style=\"font-size:32px;font-weight:800;color:white;\">Posologie</span>&nbsp;&nbsp;"
                         "<span style=\"font-size:20px;color:rgba(255,255,255,0.85);\">";
    EXPECT_EQ(title_html(0, doubled), head + "étiquettes patient</span>");
    EXPECT_EQ(title_html(1, doubled), head + "1 médicament</span>");
    EXPECT_EQ(title_html(2, doubled), head + "2 médicaments</span>");
    EXPECT_TRUE(title_html(0, scale_or_rounding({})).startsWith("<span style=\"font-size:16px;"));

    EXPECT_EQ(tout_imprimer_text(0), "Tout imprimer");
    EXPECT_EQ(tout_imprimer_text(3), "Tout imprimer (3)");
}

TEST(PosologieBannerTest, NameWarningListsTheNamesReadAndCountsOnlyAMismatch)
{
    const json patients = json::array({{{"nom", "DUPONT"}, {"prenom", "Marie"}}, {{"nom", "MARTIN"}}});
    EXPECT_EQ(name_warning_tooltip(patients),
              "Nom lu sur l'ordonnance : DUPONT Marie / MARTIN — vérifier le nom de l'étiquette");

    EXPECT_TRUE(nom_discordant(patients, "LEROY", "Paul"));
    EXPECT_FALSE(nom_discordant(patients, " Dupont ", "Marie"));
    EXPECT_FALSE(nom_discordant(patients, "", ""));
    EXPECT_FALSE(nom_discordant(json::array(), "LEROY", "Paul"));

    EXPECT_EQ(print_warning_events(true, true), (QStringList{"poso_doute_imprime", "poso_patient_discordant"}));
    EXPECT_EQ(print_warning_events(false, true), QStringList{"poso_patient_discordant"});
    EXPECT_TRUE(print_warning_events(false, false).isEmpty());
}

TEST(PosologieStyleTest, InjectedColoursLieOverTheDefaultsWithoutChangingThem)
{
    const PosologiePalette over = palette_over({{"accent", "#000000"}, {"extra", "#123456"}});
    EXPECT_EQ(colour(over, "accent"), "#000000");
    EXPECT_EQ(colour(over, "extra"), "#123456");
    EXPECT_EQ(colour(over, "bad"), "#be123c");
    EXPECT_EQ(over.size(), default_palette().size() + 1);
    EXPECT_EQ(colour(palette_over({}), "accent"), "#3aa99a");

    EXPECT_EQ(badge_text("manuel"), "saisi");
    EXPECT_EQ(badge_text("ordonnance"), "ordonnance");
    EXPECT_EQ(badge_text("autre"), "autre");

    EXPECT_EQ(evenement_ouverture({"panier", "ordonnance"}), "poso_onglet_ordo");
    EXPECT_EQ(evenement_ouverture({"manuel", "panier"}), "poso_onglet_panier");
    EXPECT_EQ(evenement_ouverture({}), "poso_onglet_vide");
}

} // namespace velmora::trevalix::ui::posologie_banner_test

#include "vouchers/bon_vaccin_pdf.h"
#include "vouchers/voucher_fixtures.h"

#include <system_error>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "core/document_write.h"
#include "core/error_text.h"
#include "support/file_size_limit.h"
#include "support/latin1_names.h"
#include "support/log_capture.h"
#include "support/pdf_render.h"
#include "vouchers/bon_grippe_pdf.h"
#include "vouchers/ecriture_bon.h"

namespace velmora::vouchers::bon_vaccin_pdf_test {

namespace fs = std::filesystem;

std::string textes(const std::vector<Boite>& boites)
{
    std::string out;
    for (const Boite& b : boites) {
        out += b.texte;
    }
    return out;
}

TEST(BonVaccinDates, DayMonthYearDigits)
{
    struct Case {
        const char* valeur;
        const char* attendu;
    };
    for (const Case& c : {Case{"5/3/2023", "05032023"}, Case{" 05.03.2023 ", "05032023"}, Case{"5-3-2023", "05032023"},
                          Case{"2023-03-05", "05032023"}, Case{"31/02/2023", "31022023"}, Case{"2023/03/05", ""},
                          Case{"05/03/23", ""}, Case{"5 mars 2023", ""}, Case{"", ""}}) {
        EXPECT_EQ(_chiffres_date(c.valeur), c.attendu) << c.valeur;
    }
}

TEST(BonVaccinBoites, CombsCentreEachCharacterAndAnInvalidNirSpansTheJoinedComb)
{
    const auto valide = boites({.textes = {{"nir", "1 00 00 00 000 000"}}});
    ASSERT_EQ(valide.size(), 15u);
    EXPECT_NEAR(valide[0].x0, 204.22, 1e-9);
    EXPECT_EQ(valide[0].y0, Y_NIR - 1.6);
    EXPECT_EQ(valide[13].texte, "4");  // the key in its own comb
    EXPECT_NEAR(valide[13].x0, 399.7 + (414.8 - 399.7 - 5.56) / 2, 1e-9);

    const auto invalide = boites({.textes = {{"nir", "1 00 00 00 000 000 4899"}}});
    ASSERT_EQ(invalide.size(), 15u);
    EXPECT_EQ(textes(invalide), "100000000000048");
    EXPECT_NEAR(invalide[13].x0, 394.8 + (414.8 - 394.8 - 5.56) / 2, 1e-9);  // across the gap
}

TEST(BonVaccinBoites, ControlAndBidiCharactersTakeNoCombBoxAndReachNoBox)
{
    const auto nir = boites({.textes = {{"nir", std::string("1\0\u202E00 00 00 000 000", 21)}}});
    EXPECT_EQ(textes(nir), "1000000000000");
    EXPECT_EQ(nir.size(), 13u);
}

TEST(BonVaccinBoites, LinesFramesAndOrder)
{
    const VoucherData d{.textes = {{"nom", "martin"}, {"prenom", "Zoé"}, {"naissance", "2023-03-05"},
                                   {"rang", " 2 "}, {"organisme", "01-341-0000"}, {"vaccin", "PREVENAR 20"},
                                   {"identifiant", "10001234567"}, {"date_prescription", "5/3/2023"}}};
    const auto b = boites(d);
    ASSERT_EQ(b.size(), 1u + 8 + 1 + 1 + 1 + 1 + 8);
    EXPECT_EQ(b[0], (Boite{236.0, 570.2, 548.0, 581.2, "MARTIN Zoé", true, {}}));
    EXPECT_EQ(textes({b.begin() + 1, b.begin() + 9}), "05032023");
    EXPECT_EQ(b[9], (Boite{398.0, 553.6, 458.0, 563.2, "rang 2", true, {}}));
    EXPECT_EQ(b[10].texte, "01 341 0000");
    EXPECT_EQ(b[11], (Boite{82.0, 398.4, 307.0, 410.0, "PREVENAR 20", true, 10.0}));  // baseline 400
    EXPECT_EQ(b[12], (Boite{318.0, 398.4, 543.0, 410.0, "10001234567", true, 10.0}));  // the frame closes up
    EXPECT_EQ(b[13].y0, Y_PRESCRIPTION - 1.6);
    EXPECT_TRUE(boites({}).empty());
}

TEST(BonVaccinBoites, FrameShrinksUntilEverythingFitsThenDropsTheRest)
{
    const std::string mot = "ABCDEFGHIJKLMNOP";  // about 175 pt at 10 pt: one per line in 225 pt
    std::vector<std::string> six(6, mot);
    const auto fits = _cadre(CADRE_SPECIALITE, six);
    ASSERT_EQ(fits.size(), 6u);
    EXPECT_EQ(*fits[0].taille, 9.5);  // 6 lines x 9.5 x 1.16 = 66.1 <= 68

    std::vector<std::string> douze(12, "A");
    const auto cut = _cadre(CADRE_SPECIALITE, douze);
    ASSERT_EQ(cut.size(), 10u);  // at 6 pt a 68-pt frame takes 10 lines
    EXPECT_EQ(*cut[0].taille, 6.0);
    EXPECT_TRUE(_cadre(CADRE_SPECIALITE, {" ", ""}).empty());
}

TEST(StructureOfficine, PharmacyLine)
{
    using J = nlohmann::ordered_json;
    EXPECT_EQ(structure_officine(J{{"pharmacie", " Pharmacie du Port "}, {"adresse_pharmacie", "1 quai Est"},
                                   {"telephone_pharmacie", "0102030405"}}),
              "Pharmacie du Port — 1 quai Est — Tél. 0102030405");
    EXPECT_EQ(structure_officine(J{{"pharmacie", "P"}, {"adresse_pharmacie", "A"}, {"telephone_pharmacie", " "}}), "P — A");
    EXPECT_EQ(structure_officine(J::object()), "");
    // On the voucher the em dashes print as hyphens, the accents stay.
    const auto b = _cadre(CADRE_PRESCRIPTEUR, {"P — A — Tél. 1"});
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].texte, "P - A - Tél. 1");
}

TEST(BonVaccinPdf, WrittenOnTheFlatStandIn)
{
    QTemporaryDir dir;
    const fs::path out = fs::path(dir.path().toStdString()) / "Bons vaccination";
    fs::create_directories(out);
    testing::LogCapture log("velmora.entretien");
    const VoucherData d{.textes = {{"nir", "185057800608491"}, {"nom", "Martin"}, {"vaccin", "PREVENAR 20"}}};
    const fs::path pdf = build_bon_vaccin_pdf(d, out, gabarit_bon_vaccin(fixtures::shipped_ameli()),
                                              QDateTime(QDate(2026, 3, 5), QTime(9, 0, 1)));
    EXPECT_EQ(pdf.filename(), "bon_vaccin_20260305_090001.pdf");
    const std::string stream = fixtures::last_page_stream(pdf);
    EXPECT_EQ(stream.rfind("q\nBT\n0 g\n/BonHelv 10.00 Tf\n1 0 0 1 204.22 586.60 Tm (1) Tj", 0), 0u);
    EXPECT_NE(stream.find("/BonHelv 10.00 Tf\n1 0 0 1 82.00 400.00 Tm (PREVENAR 20) Tj"), std::string::npos);
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[ENTRETIEN] Bon vaccin (hors grippe) généré dans Bons vaccination"});

    const auto pages = velmora::testing::render_pdf(pdf, out);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(fixtures::dark_pixels(pages[0], 200, 587, 214, 595), 5);  // the first NIR digit inside its box
    EXPECT_GT(fixtures::dark_pixels(pages[0], 83, 399, 200, 408), 30);  // the vaccine in its frame

    EXPECT_ANY_THROW(build_bon_vaccin_pdf(d, out, out / "missing.pdf", QDateTime::currentDateTime()));
}

// A patient's and a prescriber's names with letters Latin-1 lacks keep every letter on the voucher, at their nearest
// Latin-1 letters, in the page's content and in what a reader sees.
TEST(BonVaccinPdf, NamesKeepEveryLetterOnThePage)
{
    QTemporaryDir dir;
    const fs::path out = fs::path(dir.path().toStdString()) / "Bons vaccination";
    fs::create_directories(out);
    const VoucherData d {.textes = {{"nom", "Dvořák-Çağlar"},
                                    {"prenom", "Łukasz"},
                                    {"vaccin", "PREVENAR 20"},
                                    {"prescripteur", "Dr Zoé NGUYỄN Ħal Ștefan"}}};
    const fs::path pdf = build_bon_vaccin_pdf(d, out, gabarit_bon_vaccin(fixtures::shipped_ameli()),
                                              QDateTime(QDate(2026, 3, 5), QTime(9, 0, 1)));
    const std::string stream = fixtures::last_page_stream(pdf);
    EXPECT_NE(stream.find("(DVOR\xC1"
                          "K-\xC7"
                          "AGLAR Lukasz) Tj"),
              std::string::npos)
        << stream;
    EXPECT_NE(stream.find("(Dr Zo\xE9 NGUYEN Hal Stefan) Tj"), std::string::npos) << stream;

    const std::optional<std::string> page = velmora::testing::pdf_text(pdf, out);
    ASSERT_TRUE(page) << "pdftotext could not read the voucher";
    EXPECT_NE(page->find("DVORÁK-ÇAGLAR Lukasz"), std::string::npos) << *page;
    EXPECT_NE(page->find("Dr Zoé NGUYEN Hal Stefan"), std::string::npos) << *page;
}

// Names with letters Latin-1 lacks, as the prescriber of a voucher: every letter kept, in its nearest Latin-1
// spelling, in the page's content and in what a reader sees.
TEST(BonVaccinPdf, EveryLetterOfANameIsWrittenInItsNearestLatin1Spelling)
{
    QTemporaryDir dir;
    const fs::path out = fs::path(dir.path().toStdString()) / "Bons vaccination";
    fs::create_directories(out);
    int second = 0;
    for (const velmora::testing::Latin1Name& name : velmora::testing::latin1_names()) {
        SCOPED_TRACE(name.name);
        const VoucherData d {.textes = {{"nom", "Martin"}, {"vaccin", "PREVENAR 20"}, {"prescripteur", name.name}}};
        const fs::path pdf = build_bon_vaccin_pdf(d, out, gabarit_bon_vaccin(fixtures::shipped_ameli()),
                                                  QDateTime(QDate(2026, 3, 5), QTime(9, 0, second++)));
        const std::string latin1 = QString::fromStdString(name.written).trimmed().toLatin1().toStdString();
        EXPECT_NE(fixtures::last_page_stream(pdf).find("(" + latin1 + ") Tj"), std::string::npos);
        const std::optional<std::string> page = velmora::testing::pdf_text(pdf, out);
        ASSERT_TRUE(page) << "pdftotext could not read the voucher";
        EXPECT_NE(page->find(QString::fromStdString(name.written).trimmed().toStdString()), std::string::npos) << *page;
    }
}

// A voucher that cannot be written (a disk that refuses its bytes) fails with a text that names
// the failure and the folder, not the patient, and leaves nothing behind; both vouchers write the same way.
TEST(BonVaccinPdf, AVoucherThatCannotBeWrittenNamesItsFolderAndLeavesNothing)
{
    QTemporaryDir dir;
    const fs::path out = fs::path(dir.path().toStdString()) / "Bons vaccination";
    const QDateTime quand(QDate(2026, 3, 5), QTime(9, 0, 1));
    const VoucherData d {.textes = {{"nom", "SENTINELNOM"}, {"prenom", "Sentinelprenom"}, {"vaccin", "PREVENAR 20"}}};
    const std::string attendu = "écriture refusée : "
        + core::error_text(std::make_error_code(std::errc::file_too_large)) + " (dossier Bons vaccination)";
    using Construire
        = std::filesystem::path (*)(const VoucherData&, const fs::path&, const fs::path&, const QDateTime&);
    struct Bon {
        const char* prefixe;
        Construire construire;
        fs::path gabarit;
    };
    for (const auto& [prefixe, construire, gabarit] :
         {Bon {"bon_vaccin", &build_bon_vaccin_pdf, gabarit_bon_vaccin(fixtures::shipped_ameli())},
          Bon {"bon_grippe", &build_bon_grippe_pdf, gabarit_bon_grippe(fixtures::shipped_ameli())}}) {
        fs::create_directories(out);
        const velmora::testing::RefusedFileBytes full_disk;
        try {
            construire(d, out, gabarit, quand);
            ADD_FAILURE() << prefixe << ": no error";
        } catch (const core::DocumentError& error) {
            EXPECT_EQ(std::string(error.what()), attendu) << prefixe;
        }
    }
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace velmora::vouchers::bon_vaccin_pdf_test

/*
 * Checks the dialog in which a user picks what goes on an advice ticket: boxes for advice, phrases
 * and prices, one line per product, a preview, and buttons to print or cancel. Tests mostly build
 * it through make(), whose preview function counts its calls and keeps the ticket it was handed,
 * so last_preview shows what the current choices would print. The remembered options sit in a file
 * below a temporary directory named after the running test, and remember() has to write it before
 * the dialog is built. Printing saves the options, emits the ticket with a summary, then closes;
 * cancelling saves and emits nothing.
 */
#include "otc/ui/conseil_ticket_dialog.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/values.h"
#include "support/log_capture.h"

namespace velmora::otc {
namespace conseil_ticket_dialog_test {

using nlohmann::json;
using nlohmann::ordered_json;

ScaleFn scaled_09()
{
    // Rounds half to even and keeps at least 1, so a tiny design size cannot vanish: 270 gives
    // 243, and 0.2 gives 1.
    return [](double v) { return static_cast<int>(std::max(1LL, core::round_half_even_int(v * 0.9))); };
}

// The price is a json value so that a test can pass null or text as well as a number.
json produit(const char* code, const char* nom, json prix = 12.5)
{
    return {{"code", code}, {"nom", nom}, {"laboratoire", "Labo"}, {"prix_ttc", std::move(prix)}, {"phrase", "P."}};
}

json bloc_complet()
{
    // Only product A has a price, which is enough to enable the price box.
    return {{"conseils", {"Boire beaucoup.", "Se reposer."}},
            {"produits", {produit("A", "Sirop"), produit("B", "Pastilles", nullptr)}}};
}

class ConseilTicketDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path()
            / ("velmora_dialog_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left. Nothing is created here, so each test
        // starts without remembered options and the cancel test can prove that no file was
        // written.
        std::filesystem::remove_all(root);
        chemin = root / "config" / OPTIONS_FILE_NAME;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void remember(const std::string& text) const
    {
        // An ofstream does not create missing directories. The temporary stream on the next line
        // is closed at the end of its statement, so the text is complete before a dialog reads it.
        std::filesystem::create_directories(chemin.parent_path());
        std::ofstream(chemin, std::ios::binary) << text;
    }

    // The dialog with a counting preview that draws a small blank image.
    std::unique_ptr<ConseilTicketDialog> make(json bloc, ConseilTicketDialogOptions extra = {})
    {
        extra.ticket = std::move(bloc);
        // Set over whatever extra holds, so each dialog made here reads and writes below root.
        extra.chemin_options = chemin;
        // A preview function given by the test is kept; previews and the last_ fields then stay as
        // they were.
        if (!extra.apercu) {
            extra.apercu = [this](const ticket_printer::Ticket& t, int largeur, double dpr) {
                ++previews;
                last_preview = t;
                last_width = largeur;
                last_dpr = dpr;
                QPixmap p(10, 10);
                p.fill(Qt::white);
                return p;
            };
        }
        return std::make_unique<ConseilTicketDialog>(std::move(extra));
    }

    std::filesystem::path root;
    std::filesystem::path chemin;
    int previews = 0;
    ticket_printer::Ticket last_preview;
    int last_width = 0;
    double last_dpr = 0.0;
};

TEST_F(ConseilTicketDialogTest, BoxesFollowTheBlockAndTheRememberedOptions)
{
    struct Case {
        const char* name;
        json bloc;
        QString conseils_text;
        bool conseils, phrases, prix, imprimer, products;
    };
    // Each row gives the advice box's text, then whether the three boxes and the print button are
    // enabled, then whether a product list exists. A mention alone allows printing although all
    // three boxes are disabled. Prices of 0 and "abc" both count as no price, so the phrase box is
    // enabled and the price box is not.
    const std::vector<Case> cases = {
        {"full", bloc_complet(), "Conseils pratiques (2)", true, true, true, true, true},
        {"advice only", json{{"conseils", {"Boire."}}}, "Conseils pratiques (1)", true, false, false, true, false},
        {"empty", json::object(), "Conseils pratiques (aucun)", false, false, false, false, false},
        {"absent", nullptr, "Conseils pratiques (aucun)", false, false, false, false, false},
        {"mention only", json{{"mentions", {"Mention obligatoire"}}}, "Conseils pratiques (aucun)", false, false,
         false, true, false},
        {"no price above zero", json{{"produits", {produit("A", "Sirop", 0), produit("B", "Gel", "abc")}}},
         "Conseils pratiques (aucun)", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        const auto dialog = make(c.bloc);
        EXPECT_EQ(dialog->case_conseils()->text(), c.conseils_text) << c.name;
        EXPECT_EQ(dialog->case_conseils()->isEnabled(), c.conseils) << c.name;
        EXPECT_EQ(dialog->case_phrases()->isEnabled(), c.phrases) << c.name;
        EXPECT_EQ(dialog->case_prix()->isEnabled(), c.prix) << c.name;
        EXPECT_EQ(dialog->btn_imprimer()->isEnabled(), c.imprimer) << c.name;
        // Without products there is no scroll area at all: defile() returns null, so callers have
        // to check it before use.
        EXPECT_EQ(dialog->defile() != nullptr, c.products) << c.name;
        bool has_products_title = false;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            has_products_title = has_products_title || label->text() == QStringLiteral("PRODUITS");
        }
        EXPECT_EQ(has_products_title, c.products) << c.name;
        // Defaults: conseils and phrases on, prix off; a disabled box starts unticked.
        EXPECT_EQ(dialog->case_conseils()->isChecked(), c.conseils) << c.name;
        EXPECT_EQ(dialog->case_phrases()->isChecked(), c.phrases) << c.name;
        EXPECT_FALSE(dialog->case_prix()->isChecked()) << c.name;
    }
}

TEST_F(ConseilTicketDialogTest, RememberedAdviceOffStartsUntickedAndTickingAddsIt)
{
    remember(R"({"conseils": false, "phrases": true, "prix": true})");
    const auto dialog = make(bloc_complet());
    EXPECT_TRUE(dialog->case_conseils()->isEnabled());
    EXPECT_FALSE(dialog->case_conseils()->isChecked());
    EXPECT_TRUE(dialog->case_prix()->isChecked());
    // The advice lines reach the ticket as conseils_gratuit and the products as conseils_payant,
    // so unticking the advice empties the first and leaves the second.
    EXPECT_TRUE(last_preview.conseils_gratuit.empty());
    // The number 12.5 is printed with a comma, two decimals and the euro sign.
    EXPECT_EQ(last_preview.conseils_payant[0]["produit_prix"], "12,50 \u20ac");

    // The preview is redrawn within this call, so last_preview can be read at once, without
    // running an event loop.
    dialog->case_conseils()->setChecked(true);
    EXPECT_EQ(last_preview.conseils_gratuit.size(), 2U);
}

TEST_F(ConseilTicketDialogTest, ImprimerFollowsWhatTheTicketHolds)
{
    const auto dialog = make(bloc_complet());
    for (LigneProduit* ligne : dialog->lignes()) {
        ligne->case_()->setChecked(false);
    }
    EXPECT_TRUE(dialog->btn_imprimer()->isEnabled()) << "advice still ticked";
    // With no product ticked and the advice off, nothing is left to print. A single product,
    // ticked below, is enough to enable the button again.
    dialog->case_conseils()->setChecked(false);
    EXPECT_FALSE(dialog->btn_imprimer()->isEnabled());
    EXPECT_TRUE(dialog->codes_choisis().empty());

    dialog->lignes()[1]->case_()->setChecked(true);
    EXPECT_TRUE(dialog->btn_imprimer()->isEnabled());
    EXPECT_EQ(dialog->codes_choisis(), std::vector<json>{"B"});
}

TEST_F(ConseilTicketDialogTest, APressOnARowRedrawsThePreviewOnce)
{
    const auto dialog = make(bloc_complet(), {.scale = scaled_09()});
    // Building the dialog draws the preview once, and the count goes on from there.
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(last_width, 243) << "s(270)";
    EXPECT_DOUBLE_EQ(last_dpr, dialog->devicePixelRatioF());
    dialog->show();
    // The press goes to the line and not to its box, yet it unticks product A. A count of 2 and
    // not 3 shows that the press and the box's change lead to one redraw between them.
    QTest::mousePress(dialog->lignes()[0], Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(previews, 2);
    EXPECT_FALSE(dialog->lignes()[0]->case_()->isChecked());
    ASSERT_EQ(last_preview.conseils_payant.size(), 1U);
    EXPECT_EQ(last_preview.conseils_payant[0]["produit_nom"], "Pastilles");
}

TEST_F(ConseilTicketDialogTest, ProductListIsCutAtItsLargestHeight)
{
    // The limit is 300 design pixels put through the scale: 300 times 0.9 gives 270.
    EXPECT_EQ(ConseilTicketDialog::HAUTEUR_LISTE_MAX(scaled_09()), 270);
    EXPECT_EQ(ConseilTicketDialog::HAUTEUR_LISTE_MAX(unscaled()), 300);

    const auto short_list = make(json{{"produits", {produit("A", "Sirop")}}}, {.scale = scaled_09()});
    // One product needs less than the limit, so the list is as high as its content. The twelve
    // products below need more and stop at 270.
    EXPECT_EQ(short_list->defile()->height(), short_list->defile()->widget()->sizeHint().height());
    EXPECT_LT(short_list->defile()->height(), 270);

    json many = json::array();
    for (int i = 0; i < 12; ++i) {
        // The temporary string lives until the end of this statement, by which time produit has
        // copied its characters into the JSON.
        many.push_back(produit(std::to_string(i).c_str(), "Produit"));
    }
    const auto long_list = make(json{{"produits", many}}, {.scale = scaled_09()});
    EXPECT_EQ(long_list->defile()->height(), 270);
}

TEST_F(ConseilTicketDialogTest, FailedPreviewSaysSoAndKeepsImprimer)
{
    // Has to exist before the dialog, because the first preview is drawn, and fails, while the
    // dialog is being built.
    testing::LogCapture logs(CONSEIL_TICKET_LOGGER);
    bool fail = true;
    // The flag is captured by reference, so clearing it later makes the same dialog's next preview
    // succeed.
    const auto dialog = make(bloc_complet(), {.apercu = [&fail](const ticket_printer::Ticket&, int, double) {
        if (fail) {
            throw std::runtime_error("police absente");
        }
        return QPixmap(5, 5);
    }});
    EXPECT_EQ(dialog->apercu()->text(), QStringLiteral("Aper\u00e7u indisponible"));
    EXPECT_TRUE(dialog->btn_imprimer()->isEnabled());
    EXPECT_EQ(logs.messages(spdlog::level::debug),
              std::vector<std::string>{"[CONSEIL-TICKET] aperçu indisponible : police absente"});

    fail = false;
    dialog->case_phrases()->setChecked(false);
    EXPECT_FALSE(dialog->apercu()->pixmap().isNull()) << "a later change puts the image back";
}

TEST_F(ConseilTicketDialogTest, ImprimerSavesThenEmitsOnceThenCloses)
{
    // The remembered price option is on, but the only product costs 0, so the box is disabled.
    // This sets what was remembered apart from what applies to this ticket.
    remember(R"({"conseils": true, "phrases": true, "prix": true})");
    const auto dialog = make(json{{"conseils", {"Boire."}}, {"produits", {produit("A", "Sirop", 0)}}});
    EXPECT_FALSE(dialog->case_prix()->isEnabled());
    dialog->case_phrases()->setChecked(false);
    dialog->show();

    std::vector<ordered_json> summaries;
    // The handler runs inside the emit, so its checks see the moment between the save and the
    // close. After the click returns, the dialog is already hidden.
    QObject::connect(dialog.get(), &ConseilTicketDialog::printRequested,
                     [&](const ticket_printer::Ticket& ticket, const ordered_json& resume) {
                         summaries.push_back(resume);
                         EXPECT_EQ(ticket.conseils_payant.size(), 1U);
                         EXPECT_TRUE(dialog->isVisible()) << "emitted before the dialog closes";
                         EXPECT_EQ(core::read_file_bytes(chemin),
                                   R"({"conseils": true, "phrases": false, "prix": true})")
                             << "saved first; the disabled price box keeps its remembered value";
                     });
    QTest::mouseClick(dialog->btn_imprimer(), Qt::LeftButton);
    ASSERT_EQ(summaries.size(), 1U);
    // The summary gives prix as false, because a disabled box adds nothing to this ticket, while
    // the saved file keeps true for the next one.
    EXPECT_EQ(summaries[0].dump(), R"({"produits":["A"],"options":{"conseils":true,"phrases":false,"prix":false}})");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ConseilTicketDialogTest, CancelAndEscapeSaveAndEmitNothing)
{
    for (const bool escape : {false, true}) {
        const auto dialog = make(bloc_complet());
        QSignalSpy spy(dialog.get(), &ConseilTicketDialog::printRequested);
        // Changes an option first, so that there is something a wrong save would write.
        dialog->case_prix()->setChecked(true);
        dialog->show();
        if (escape) {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->btn_annuler(), Qt::LeftButton);
        }
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(std::filesystem::exists(chemin));
    }
}

TEST_F(ConseilTicketDialogTest, EnterPrintsOnlyWhileImprimerIsEnabled)
{
    const auto empty = make(json::object());
    QSignalSpy empty_spy(empty.get(), &ConseilTicketDialog::printRequested);
    empty->show();
    // With nothing to print, Return must neither emit nor close the dialog.
    QTest::keyClick(empty.get(), Qt::Key_Return);
    EXPECT_EQ(empty_spy.count(), 0);
    EXPECT_TRUE(empty->isVisible());

    const auto full = make(bloc_complet());
    QSignalSpy full_spy(full.get(), &ConseilTicketDialog::printRequested);
    full->show();
    QTest::keyClick(full.get(), Qt::Key_Return);
    EXPECT_EQ(full_spy.count(), 1);
}

TEST_F(ConseilTicketDialogTest, PaletteOverlaysTheDefaultsAndSizesDefaultToDesignSizes)
{
    const auto dialog = make(bloc_complet(), {.branding = {{"ticket_pharmacy_name", "Pharmacie du Port"}},
                                              .palette = {{"accent", "#ff0000"}}});
    // Only the accent key is replaced; the other colours come from the default palette.
    json expected = palette_defaut();
    expected["accent"] = "#ff0000";
    EXPECT_EQ(dialog->pal(), expected);
    EXPECT_EQ(last_preview.branding, (json{{"ticket_pharmacy_name", "Pharmacie du Port"}}));
    EXPECT_EQ(make(nullptr)->pal(), palette_defaut());

    const QScrollArea* papier = dialog->findChild<QScrollArea*>(QStringLiteral("Papier"));
    ASSERT_NE(papier, nullptr);
    // No scale was given, so the paper and the column below have their plain design sizes.
    EXPECT_EQ(papier->size(), QSize(290, 470));
    EXPECT_EQ(dialog->case_conseils()->parentWidget()->width(), 330);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ticket client \u2014 Conseil"));
}

TEST_F(ConseilTicketDialogTest, RealPreviewIsTheRenderedTicket)
{
    // Built without make(), which would put its counting preview in place of the real renderer.
    // The options path is still given, to keep the file below root.
    ConseilTicketDialog dialog({.ticket = bloc_complet(), .scale = scaled_09(), .chemin_options = chemin});
    const QPixmap shown = dialog.apercu()->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The image is measured in device pixels: 270 design pixels scale to 243, which is multiplied
    // by the screen's ratio and kept at 200 or more. A ratio of 1 gives 243; 1.5 gives 364.5,
    // rounded to the even 364.
    const int physique
        = static_cast<int>(std::max(200LL, core::round_half_even_int(243 * dialog.devicePixelRatioF())));
    EXPECT_EQ(shown.width(), physique);
}

} // namespace conseil_ticket_dialog_test
} // namespace velmora::otc

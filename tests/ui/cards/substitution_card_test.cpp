#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "counter/process/display_scale.h"
#include "platform/desk/recorded_url_opener.h"
#include "support/log_capture.h"
#include "support/shown_tooltip.h"
#include "ui/cards/empty_band.h"
#include "ui/cards/qr_popup.h"
#include "ui/cards/substitution_card.h"
#include "ui/shell/plain_label.h"
#include "ui/shell/violet_style.h"

namespace velmora::ui {
namespace substitution_card_test {

using nlohmann::json;

constexpr double FS = counter::FONT_SCALE_DEFAULT;
const QString DEFAULT_BADGE_TOOLTIP =
    QStringLiteral("Accords commerciaux — ce n'est pas la marque préférée de la pharmacie");

void run_deferred_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void fire(QTimer* timer)
{
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive());
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
}

json candidate(const std::string& brand, json preferred, json in_stock)
{
    json c = {{"brand", brand}, {"laboratoire", "Lab"}, {"cip13", "3400930000001"}};
    if (!preferred.is_null()) {
        c["preferred"] = preferred;
    }
    if (!in_stock.is_null()) {
        c["in_stock"] = in_stock;
    }
    return c;
}

// A served text of more than 5,000 characters beginning with `head`, with markup, a line break and a
// right-to-left override early in it.
std::string long_served(const std::string& head)
{
    return head + "<img src='file:///etc/passwd'>\n\u202E" + std::string(5000, 'x');
}

// The text a label shows on screen, its rich text read as Qt draws it.
QString shown_text(const QLabel& label)
{
    if (label.textFormat() != Qt::RichText) {
        return label.text();
    }
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// A card built from a trigger, deleted at the end of the test when it has not closed itself.
class CardTest : public ::testing::Test {
protected:
    SubstitutionNotificationWidget& build(const json& trigger, SubstitutionCardOptions options = {})
    {
        if (!options.url_opener) {
            options.url_opener = opener;
        }
        card = new SubstitutionNotificationWidget(trigger, std::move(options));
        return *card;
    }

    void TearDown() override
    {
        delete card.data();
        run_deferred_deletes();
    }

    template <class W = QLabel>
    W* child(const char* name) const
    {
        return card->findChild<W*>(QString::fromLatin1(name));
    }

    std::shared_ptr<platform::RecordedUrlOpener> opener = std::make_shared<platform::RecordedUrlOpener>();
    QPointer<SubstitutionNotificationWidget> card;
};

TEST_F(CardTest, CategoryPillFromLabelElseExactCategoryLookup)
{
    struct Case {
        json trigger;
        QString pill;
    };
    const Case cases[] = {
        {{{"category_label", "  Biosimilaire de référence "}, {"category", "hybride"}},
         "💊 Biosimilaire de référence"},
        {{{"category_label", "   "}, {"category", "hybride"}}, "💊 Hybride"},
        {{{"category", "biosimilaire"}}, "💊 Biosimilaire"},
        {{{"category", "generique"}}, "💊 Générique"},
        {{{"category", "GENERIQUE"}}, "💊 Substitution"},
        {{{"category", "autre"}}, "💊 Substitution"},
        {json::object(), "💊 Substitution"},
    };
    for (const Case& c : cases) {
        build(c.trigger);
        ASSERT_NE(child("category_pill"), nullptr);
        EXPECT_EQ(child("category_pill")->text(), c.pill) << c.trigger.dump();
        delete card.data();
    }
}

TEST_F(CardTest, BadgeChipWithDefaultTooltipAndPinnedWidth)
{
    build({{"badge", "Accord Labo"}, {"badge_tooltip", "  "}});
    const QLabel* chip = child("badge_chip");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), "Accord Labo");
    EXPECT_EQ(velmora::testing::shown_tooltip(*chip), DEFAULT_BADGE_TOOLTIP);
    // The style-sheet padding (7 px scaled on each side) is room the plain size hint does not count.
    EXPECT_GE(chip->minimumWidth(), chip->fontMetrics().horizontalAdvance(chip->text()) + 2 * card->_ss(7));
    delete card.data();

    // The server's text is shown as it came, markup included.
    for (const char* tooltip : {"Contrat groupement", "<b>Contrat</b> <img src='x.png'>", "a < b & c"}) {
        build({{"badge", "X"}, {"badge_tooltip", std::string(" ") + tooltip + " "}});
        EXPECT_EQ(velmora::testing::shown_tooltip(*child("badge_chip")), tooltip);
        delete card.data();
    }

    for (const json& no_badge : {json(nullptr), json(""), json(false)}) {
        build({{"badge", no_badge}});
        EXPECT_EQ(child("badge_chip"), nullptr) << no_badge.dump();
        delete card.data();
    }
}

TEST_F(CardTest, MainLineShowsThreeCandidatesAndFeaturedSellerComesFromWholeList)
{
    const json trigger = {
        {"scanned_brand", "Doliprane"},
        {"info_text", "  Paracétamol 1 g, boîte de 8  "},
        {"candidates",
         {candidate("Alpha", false, true), candidate("Beta", nullptr, nullptr), candidate("Gamma", true, false),
          candidate("Delta", false, true),
          json{{"brand", "Epsilon"}, {"preferred", true}, {"seller_text", "  Vendu par le labo E  "}}}},
    };
    build(trigger);
    const QLabel* main_line = child("main_line");
    ASSERT_NE(main_line, nullptr);
    EXPECT_EQ(main_line->textFormat(), Qt::RichText);
    EXPECT_EQ(main_line->text(), "<span style='color:#4c1d95;'>Doliprane</span> <span style='color:#7c3aed;"
                                 "font-weight:900;'>→</span> <b>Alpha ✓ · Beta ⚠ · ★ Gamma ⚠</b>");
    EXPECT_EQ(child<ElidedLabel>("context_line")->fullText(), "Paracétamol 1 g, boîte de 8");
    // Gamma is shown but has no seller text; the first preferred candidate is Gamma, so no seller line.
    EXPECT_EQ(child("seller_line"), nullptr);
    delete card.data();

    json second = trigger;
    second["candidates"][2]["preferred"] = false;
    build(second);
    ASSERT_NE(child("seller_line"), nullptr);
    EXPECT_EQ(child("seller_line")->text(), "Vendu par le labo E"); // the preferred fifth, not shown above
    EXPECT_EQ(child("main_line")->text().count(QStringLiteral(" · ")), 2);
    EXPECT_FALSE(child("main_line")->text().contains(QStringLiteral("Epsilon")));
}

TEST_F(CardTest, ServedTextsOfAnyLengthAreShownCutAndPlainWithTheWholeInTheTooltip)
{
    const QString ellipsis(QChar(0x2026));
    json trigger = {
        {"scanned_brand", long_served("DOLIPRANE")},
        {"category_label", long_served("Générique")},
        {"badge", long_served("Accord")},
        {"molecule", long_served("AMLODIPINE")},
        {"link_url", "https://exemple.fr/fiche"},
        {"link_label", long_served("Fiche")},
        {"candidates", {candidate(long_served("ALPHA"), true, true), candidate("Beta", false, false)}},
    };
    trigger["candidates"][0]["seller_text"] = long_served("Vendu par");
    build(trigger);

    const QLabel* main_line = child("main_line");
    ASSERT_NE(main_line, nullptr);
    const QString shown = shown_text(*main_line);
    // Each served name cut to its first bytes, its controls written out, its markup shown as text.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("DOLIPRANE<img src='file:///etc/passwd'>\\n\\u202Exxx")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("★ ALPHA<img src='file:///etc/passwd'>\\n\\u202Exxx")));
    EXPECT_EQ(shown.count(ellipsis), 2);
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" · Beta ⚠")));
    EXPECT_LE(shown.size(), 2 * CARD_VALUE_MAX_BYTES + 30);
    EXPECT_FALSE(shown.contains(QChar(0x202E)) || shown.contains(QLatin1Char('\n')));
    // The tooltip gives the served texts whole, as plain text, up to its own bound.
    const QString tooltip = velmora::testing::shown_tooltip(*main_line);
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("DOLIPRANE<img src='file:///etc/passwd'>")))
        << tooltip.left(80).toStdString();
    EXPECT_EQ(tooltip.size(), TOOLTIP_MAX_CHARS + 1);
    EXPECT_TRUE(tooltip.endsWith(ellipsis));

    ASSERT_NE(child("category_pill"), nullptr);
    EXPECT_TRUE(child("category_pill")->text().endsWith(ellipsis));
    EXPECT_LE(child("category_pill")->text().size(), CARD_VALUE_MAX_BYTES + 4);
    ASSERT_NE(child("badge_chip"), nullptr);
    EXPECT_TRUE(child("badge_chip")->text().endsWith(ellipsis));
    EXPECT_LE(child("badge_chip")->text().size(), CARD_CHIP_MAX_BYTES + 1);
    EXPECT_LE(child("seller_line")->text().size(), CARD_SENTENCE_MAX_BYTES + 1);
    EXPECT_LE(shown_text(*child("link_label")).size(), CARD_VALUE_MAX_BYTES + 4);
    const auto* context = child<ElidedLabel>("context_line");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->fullText().size(), QString::fromStdString(long_served("AMLODIPINE")).size());
    EXPECT_EQ(velmora::testing::shown_tooltip(*context).size(), TOOLTIP_MAX_CHARS + 1);

    // The card keeps a size a screen holds.
    card->show_top_right(10, 10);
    EXPECT_LE(card->width(), card->_ss(340));
    EXPECT_LE(card->height(), 600);
    EXPECT_GE(card->height(), card->heightForWidth(card->width())) << "every wrapped line is shown";
    delete card.data();

    // Without candidates: the information and purchase lines are cut the same way.
    build({{"scanned_brand", long_served("DOLIPRANE")}, {"info_text", long_served("Pensez")}});
    EXPECT_LE(child("info_line")->text().size(), CARD_SENTENCE_MAX_BYTES + 1);
    EXPECT_LE(child("purchase_line")->text().size(), CARD_VALUE_MAX_BYTES + 9);
}

TEST_F(CardTest, TheCardEndsUnderItsLastLine)
{
    const test::ProgramStyleSheet program_style;
    const json triggers[] = {
        {{"scanned_brand", "DOLIPRANE"},
         {"category_label", "Générique"},
         {"molecule", "PARACETAMOL"},
         {"info_text", "Pensez à proposer le générique au patient, sauf mention non substituable sur l'ordonnance."},
         {"link_url", "https://exemple.fr/fiche"},
         {"link_label", "Fiche"},
         {"candidates", {candidate("ALPHA", true, true), candidate("Beta", false, false)}}},
        {{"scanned_brand", "DOLIPRANE"}, {"info_text", "Pensez"}},
        {{"category", "generique"},
         {"molecule", "PARACETAMOL"},
         {"scanned_brand", "PARACETAMOL 1000MG"},
         {"candidates",
          {{{"brand", "PARACETAMOL GENERIQUE 1000MG"}, {"cip13", "3400930000137"}, {"preferred", true}}}}},
    };
    for (const json& trigger : triggers) {
        build(trigger).show_top_right(10, 10);
        QCoreApplication::processEvents();
        // The card's bottom margin and its frame, no more.
        EXPECT_LE(test::empty_band_below_content(*card), card->_ss(16)) << trigger.dump();
        // As tall as its lines at its own width: no band between them either.
        EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << trigger.dump();
        delete card.data();
    }
}

TEST_F(CardTest, SellerLineFallsBackToTheFirstCandidate)
{
    build({{"candidates", {json{{"brand", "A"}, {"seller_text", "Chez A"}}, json{{"brand", "B"}}}}});
    ASSERT_NE(child("seller_line"), nullptr);
    EXPECT_EQ(child("seller_line")->text(), "Chez A");
}

TEST_F(CardTest, MainLineWithoutScannedBrandStartsWithTheArrowAndEscapesServedTexts)
{
    build({{"candidates", {candidate("<i>Bêta</i> & Co", true, true)}}});
    EXPECT_EQ(child("main_line")->text(), "<span style='color:#4c1d95;'></span> <span style='color:#7c3aed;"
                                          "font-weight:900;'>→</span> <b>★ &lt;i&gt;Bêta&lt;/i&gt; &amp; Co ✓</b>");
}

TEST_F(CardTest, ContextLineFromMoleculeAndDosageWhenNoInformationText)
{
    struct Case {
        json molecule;
        json dosage;
        QString context; // empty: no context line
    };
    const Case cases[] = {
        {"Ibuprofène", nullptr, "Ibuprofène"},
        {"Ibuprofène", "400 mg", "Ibuprofène 400 mg"},
        {nullptr, " 400 mg", "400 mg"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        build({{"info_text", "  "}, {"molecule", c.molecule}, {"dosage", c.dosage}, {"candidates", {candidate("A", false, true)}}});
        const auto* context = child<ElidedLabel>("context_line");
        if (c.context.isEmpty()) {
            EXPECT_EQ(context, nullptr);
        } else {
            ASSERT_NE(context, nullptr);
            EXPECT_EQ(context->fullText(), c.context);
            EXPECT_EQ(velmora::testing::shown_tooltip(*context), c.context);
        }
        delete card.data();
    }
}

TEST_F(CardTest, NoticeWithoutCandidateShowsHeaderAndPurchaseLineOnly)
{
    build({{"scanned_brand", "Spasfon"}, {"category", "generique"}});
    ASSERT_NE(child("purchase_line"), nullptr);
    EXPECT_EQ(child("purchase_line")->text(), "Achat : Spasfon");
    for (const char* absent :
         {"main_line", "context_line", "info_line", "seller_line", "clipboard_line", "link_label", "badge_chip"}) {
        EXPECT_EQ(child(absent), nullptr) << absent;
    }
    EXPECT_EQ(child<QToolButton>("qr_button"), nullptr);
    EXPECT_NE(child<QPushButton>("close_button"), nullptr);
    delete card.data();

    build({{"info_text", " Pensez au générique "}, {"candidates", json::array()}},
          {.copied_cip = QStringLiteral("3400930000001")});
    EXPECT_EQ(child("info_line")->text(), "Pensez au générique");
    EXPECT_EQ(child("purchase_line"), nullptr);
    ASSERT_NE(child("clipboard_line"), nullptr);
    EXPECT_EQ(child("clipboard_line")->text(), "📋 3400930000001 copié — Ctrl+V");
    EXPECT_EQ(child("clipboard_line")->toolTip(), "Code-barres du produit proposé : Ctrl+V l'ajoute au panier");
}

TEST_F(CardTest, LinkAndQrButtonOnlyForHttpsLinks)
{
    struct Case {
        json link_url;
        json qr_url;
        bool link;
        bool qr;
    };
    const Case cases[] = {
        {"https://ex.fr/info", "https://ex.fr/qr", true, true},
        {"https://ex.fr/info", "http://ex.fr/qr", true, false},
        {nullptr, " https://ex.fr/qr ", false, true},
        {"ftp://ex.fr", "HTTPS://ex.fr/qr", false, false},
    };
    for (const Case& c : cases) {
        build({{"link_url", c.link_url}, {"qr_url", c.qr_url}, {"scanned_brand", "X"}});
        EXPECT_EQ(child("link_label") != nullptr, c.link) << c.link_url.dump();
        EXPECT_EQ(child<QToolButton>("qr_button") != nullptr, c.qr) << c.qr_url.dump();
        delete card.data();
    }
}

TEST_F(CardTest, QrButtonAloneSitsAtTheRightWithTheCodeAsIcon)
{
    build({{"qr_url", "https://ex.fr/qr"}, {"scanned_brand", "X"}});
    card->show_top_right();
    const auto* button = child<QToolButton>("qr_button");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(button->iconSize(), QSize(26, 26));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_GT(button->mapTo(card.data(), QPoint(0, 0)).x(), card->width() / 2);
}

TEST_F(CardTest, LinkLabelOpensOnlySafeLinksAndSwallowsBrowserFailures)
{
    build({{"link_url", "https://ex.fr/a?x=1&y='2'"}, {"link_label", " <Fiche> "}});
    QLabel* link = child("link_label");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->openExternalLinks());
    EXPECT_EQ(link->text(),
              "<a href='https://ex.fr/a?x=1&y=%272%27' style='color:#7c3aed;'>🔗 &lt;Fiche&gt;</a>");
    EXPECT_EQ(velmora::testing::shown_tooltip(*link), "https://ex.fr/a?x=1&y='2'");

    // A click on the anchor hands over the link, its quotes percent-encoded.
    card->show_top_right();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->fontMetrics().horizontalAdvance(QStringLiteral("🔗 <F")),
                                                     link->height() / 2));
    Q_EMIT link->linkActivated(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opener->opened(), (std::vector<std::string>{"https://ex.fr/a?x=1&y=%272%27"}));

    velmora::testing::LogCapture log(counter::APP_LOGGER_NAME);
    opener->set_failure("no browser");
    Q_EMIT link->linkActivated(QStringLiteral("https://ex.fr/b"));
    EXPECT_EQ(log.messages(spdlog::level::debug),
              (std::vector<std::string>{"[SUBSTITUTION] ouverture du lien impossible: no browser"}));
    EXPECT_FALSE(card->is_closed());
    EXPECT_TRUE(card->timer()->isActive());
}

TEST_F(CardTest, ClosesOnceWhateverClosesIt)
{
    build({{"scanned_brand", "X"}}, {.timeout_ms = 7000});
    QSignalSpy closed(card.data(), &SubstitutionNotificationWidget::closed);
    EXPECT_EQ(card->timer()->interval(), 7000);
    EXPECT_TRUE(card->timer()->isActive()); // counted from construction, before any show
    card->show_top_right();

    QTest::mouseClick(child<QPushButton>("close_button"), Qt::LeftButton);
    EXPECT_TRUE(card->is_closed());
    EXPECT_FALSE(card->isVisible());
    EXPECT_FALSE(card->timer()->isActive());
    card->_close();
    QMetaObject::invokeMethod(card->timer(), "timeout");
    EXPECT_EQ(closed.count(), 1);
    run_deferred_deletes();
    EXPECT_TRUE(card.isNull());
}

TEST_F(CardTest, ClosesByItselfAtTheEndOfItsDisplayTime)
{
    build({{"scanned_brand", "X"}});
    QSignalSpy closed(card.data(), &SubstitutionNotificationWidget::closed);
    EXPECT_EQ(card->timer()->interval(), 15000);
    fire(card->timer());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(card->is_closed());
}

TEST_F(CardTest, QrPopupKeepsTheCardUntilFiveSecondsAfterItCloses)
{
    build({{"qr_url", "https://ex.fr/qr"}, {"qr_caption", "  Coupon  "}, {"scanned_brand", "X"}});
    card->show_top_right();
    QSignalSpy closed(card.data(), &SubstitutionNotificationWidget::closed);

    QTest::mouseClick(child<QToolButton>("qr_button"), Qt::LeftButton);
    QPointer<QrCodePopup> popup = card->qr_popup();
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->parentWidget(), nullptr);
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("qr_caption"))->text(), "Coupon");
    EXPECT_LE(popup->frameGeometry().right(), card->frameGeometry().left()); // left of the card
    EXPECT_FALSE(card->timer()->isActive()); // the display time no longer runs

    popup->close(); // its own time-out or a click on it closes it the same way
    EXPECT_EQ(card->qr_popup(), nullptr);
    EXPECT_TRUE(card->timer()->isActive());
    EXPECT_EQ(card->timer()->interval(), SubstitutionNotificationWidget::AFTER_QR_MS);
    run_deferred_deletes();
    EXPECT_TRUE(popup.isNull());

    // A second opening, closed by a second click on the button, gives the same 5 s.
    QTest::mouseClick(child<QToolButton>("qr_button"), Qt::LeftButton);
    ASSERT_NE(card->qr_popup(), nullptr);
    QTest::mouseClick(child<QToolButton>("qr_button"), Qt::LeftButton);
    EXPECT_EQ(card->qr_popup(), nullptr);
    EXPECT_EQ(card->timer()->interval(), SubstitutionNotificationWidget::AFTER_QR_MS);

    fire(card->timer());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(CardTest, ClosingTheCardClosesItsQrPopupWithoutRestartingTheTimer)
{
    build({{"qr_url", "https://ex.fr/qr"}});
    card->show_top_right();
    QTest::mouseClick(child<QToolButton>("qr_button"), Qt::LeftButton);
    QPointer<QrCodePopup> popup = card->qr_popup();
    ASSERT_FALSE(popup.isNull());
    QSignalSpy popup_closed(popup.data(), &QrCodePopup::closed);

    card->_close();
    EXPECT_EQ(popup_closed.count(), 1);
    EXPECT_FALSE(card->timer()->isActive());
    run_deferred_deletes();
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(card.isNull());
}

TEST_F(CardTest, PlacedAtTheTopRightBetweenTheScaledWidths)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const json short_trigger = {{"scanned_brand", "X"}};
    const json long_trigger = {
        {"scanned_brand", "Une marque au nom particulièrement long"},
        {"info_text", std::string(400, 'm')},
        {"candidates",
         {candidate("Premier générique au nom interminable", true, true),
          candidate("Deuxième générique au nom interminable", false, false),
          candidate("Troisième générique au nom interminable", false, true)}},
    };
    build(short_trigger);
    card->show_top_right();
    EXPECT_EQ(card->width(), 374);
    EXPECT_EQ(card->x(), area.right() - card->width() - 22);
    EXPECT_EQ(card->y(), area.top() + 22);
    EXPECT_TRUE(card->isVisible());
    delete card.data();

    build(long_trigger);
    card->show_top_right();
    EXPECT_GE(card->width(), 374);
    EXPECT_LE(card->width(), 398);
    EXPECT_EQ(card->x(), area.right() - card->width() - 22);
    EXPECT_LE(child<ElidedLabel>("context_line")->width(), card->width());
}

TEST(SubstitutionScale, CardSizesAtTheDefaultFontScale)
{
    SubstitutionNotificationWidget card(json::object());
    EXPECT_EQ(card._ss(11), 13);
    EXPECT_EQ(card._ss(14), 16);
    EXPECT_EQ(card._ss(22), 26);
    EXPECT_EQ(card._ss(0.1), 1);
}

TEST(ElidedLabelTest, CutsWithEllipsisKeepsWholeTextAsTooltipAndFollowsWidth)
{
    const QString text = QStringLiteral("Amlodipine 5 mg + Valsartan 160 mg + Hydrochlorothiazide 12,5 mg");
    ElidedLabel label(text, 13);
    EXPECT_EQ(label.font().pixelSize(), 13);
    EXPECT_EQ(label.minimumSizeHint().width(), 1);
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    label.show(); // a hidden label gets its resize events only once shown
    label.resize(120, 20);
    const QString narrow = label.text();
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(narrow), 120);
    EXPECT_EQ(velmora::testing::shown_tooltip(label), text);
    EXPECT_EQ(label.fullText(), text);

    label.resize(240, 20);
    EXPECT_GT(label.text().size(), narrow.size());
    label.resize(2000, 20);
    EXPECT_EQ(label.text(), text);

    label.setFullText(QString());
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(label.toolTip(), "");
    EXPECT_EQ(label.minimumSizeHint().width(), 1);
}

TEST(ElidedLabelTest, AServedTextThatLooksLikeMarkupIsShownAsItIsInTheLabelAndItsTooltip)
{
    for (const QString& served : {QStringLiteral("<img src=\"file:///etc/passwd\"> 5 mg"), QStringLiteral("<b>x</b>"),
                                  QStringLiteral("a &amp; b")}) {
        ElidedLabel label(served, 13);
        label.show();
        label.resize(2000, 20);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), served);
        EXPECT_EQ(velmora::testing::shown_tooltip(label), served);
    }
}

TEST(PlainTooltip, ALongTextIsCutBetweenTwoCharacters)
{
    QLabel label;
    const QString whole = QString(TOOLTIP_MAX_CHARS - 1, QLatin1Char('a')) + QStringLiteral("😀 <b>fin</b>");
    label.setToolTip(plain_tooltip(whole));
    EXPECT_EQ(velmora::testing::shown_tooltip(label), whole.left(TOOLTIP_MAX_CHARS - 1) + QChar(0x2026));
    // The emoji's two halves would be split at the bound: it is left out whole.
    const QString at_bound = whole.left(TOOLTIP_MAX_CHARS - 1) + QLatin1Char('<');
    label.setToolTip(plain_tooltip(at_bound));
    EXPECT_EQ(velmora::testing::shown_tooltip(label), at_bound);
}

TEST(PinChipWidth, CountsPaddingMarginAndLetterSpacing)
{
    QLabel chip(QStringLiteral("ACCORD"));
    detail::_pin_chip_width(&chip, 13, 9);
    const int plain = chip.minimumWidth();
    QFont black = chip.font();
    black.setPixelSize(13);
    black.setWeight(QFont::Black);
    EXPECT_EQ(plain, QFontMetrics(black).horizontalAdvance(QStringLiteral("ACCORD")) + 18 + 6);

    detail::_pin_chip_width(&chip, 13, 9, 2.0);
    EXPECT_GE(chip.minimumWidth(), plain + 5 * 2); // at least the gaps between six letters
}

} // namespace
} // namespace velmora::ui

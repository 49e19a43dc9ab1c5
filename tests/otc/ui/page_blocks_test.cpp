/*
 * Checks the building blocks of the consultation pages: the number field, the page header, the
 * filled button and the banner. The field is tested first with stored values and then with
 * simulated key presses, because the two follow different limits. Header and button are exercised
 * through their callbacks, and texts holding markup must stay plain.
 */
#include "otc/ui/page_blocks.h"

#include <memory>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace velmora::otc {
namespace page_blocks_test {

using Json = nlohmann::ordered_json;

// Identity scale: sizes reach the widgets unchanged.
const Scale UNITE = [](int n) { return n; };

TEST(ChampNombre, StartsFromTheStoredValueAndRefusesWhatIsNoWeight)
{
    struct Depart {
        Json valeur;
        const char* texte;
    };
    // Null and an empty string both leave the field empty, but a stored 0 is a value and shows as
    // "0". A stored text is cut to five characters, even where typing would allow only three
    // digits.
    const Depart departs[] = {{nullptr, ""}, {"", ""}, {0, "0"}, {12.5, "12.5"}, {"123456", "12345"}};
    for (const auto& d : departs) {
        std::unique_ptr<QLineEdit> champ(detail::_champ_nombre(Palette{}, UNITE, d.valeur, QStringLiteral("kg")));
        EXPECT_EQ(champ->text(), QString::fromUtf8(d.texte)) << d.texte;
        EXPECT_EQ(champ->placeholderText(), QStringLiteral("kg"));
    }

    struct Frappe {
        const char* tape;
        const char* obtenu;
    };
    // Typing allows up to three digits, then one dot or comma and one decimal. A refused key is
    // dropped and the following ones are still tried: "12.55" loses its last 5, and "-5" keeps the
    // 5.
    const Frappe frappes[] = {
        {"7", "7"},       {"125", "125"},   {"12.5", "12.5"}, {"12,5", "12,5"}, {"12.", "12."},
        {"1234", "123"},  {"12.55", "12.5"}, {"1.2.", "1.2"},  {"-5", "5"},     {"a1b", "1"},
    };
    for (const auto& f : frappes) {
        std::unique_ptr<QLineEdit> champ(detail::_champ_nombre(Palette{}, UNITE, nullptr, QStringLiteral("kg")));
        QTest::keyClicks(champ.get(), QString::fromUtf8(f.tape));
        EXPECT_EQ(champ->text(), QString::fromUtf8(f.obtenu)) << f.tape;
    }
}

TEST(Entete, ShowsItsTextsPlainAndLeavesOutAnEmptySubtitle)
{
    int clics = 0;
    QWidget hote;
    auto* rangee = detail::_entete(Palette{}, UNITE, QStringLiteral("A <b> & C"), QString(), QStringLiteral("← Motif"),
                                   [&clics] { ++clics; });
    // Installing the layout makes its widgets children of hote, which is what lets findChildren
    // see them.
    hote.setLayout(rangee);
    const QList<QLabel*> textes = hote.findChildren<QLabel*>();
    ASSERT_EQ(textes.size(), 1);
    EXPECT_EQ(textes.at(0)->text(), QStringLiteral("A <b> & C"));
    EXPECT_EQ(textes.at(0)->textFormat(), Qt::PlainText);

    auto* lien = qobject_cast<QPushButton*>(rangee->itemAt(1)->widget());
    ASSERT_NE(lien, nullptr);
    EXPECT_EQ(lien->focusPolicy(), Qt::NoFocus);
    lien->click();
    EXPECT_EQ(clics, 1);

    QWidget autre;
    autre.setLayout(
        detail::_entete(Palette {}, UNITE, QStringLiteral("Toux"), QStringLiteral("x<y"), QStringLiteral("←"), [] {}));
    const QList<QLabel*> avec = autre.findChildren<QLabel*>();
    ASSERT_EQ(avec.size(), 2);
    EXPECT_EQ(avec.at(1)->text(), QStringLiteral("x<y"));
    EXPECT_EQ(avec.at(1)->textFormat(), Qt::PlainText);
    EXPECT_TRUE(avec.at(1)->styleSheet().contains(QStringLiteral("color:#9aa0a6")));
}

TEST(BoutonsEtBandeau, AnExceptionOfAnActionStaysInsideAndBannersArePlain)
{
    int clics = 0;
    std::unique_ptr<QPushButton> plein(detail::_bouton_plein(Palette{}, UNITE, QStringLiteral("Go"), [&clics] {
        ++clics;
        // The counter goes up before the throw, so two clicks counting 2 show that the exception
        // neither escaped click() nor disabled the button.
        throw std::runtime_error("panne");
    }));
    plein->click();
    plein->click();
    EXPECT_EQ(clics, 2);

    std::unique_ptr<QLabel> bandeau(detail::_bandeau(UNITE, QStringLiteral("⚠ <b>x</b>"), "#a35a00", "#fff5e5"));
    EXPECT_EQ(bandeau->textFormat(), Qt::PlainText);
}

} // namespace page_blocks_test
} // namespace velmora::otc

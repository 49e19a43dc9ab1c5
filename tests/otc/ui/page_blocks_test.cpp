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

const Scale UNITE = [](int n) { return n; };

TEST(ChampNombre, StartsFromTheStoredValueAndRefusesWhatIsNoWeight)
{
    struct Depart {
        Json valeur;
        const char* texte;
    };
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

TEST(Entete, EscapesItsTextsAndLeavesOutAnEmptySubtitle)
{
    int clics = 0;
    QWidget hote;
    auto* rangee = detail::_entete(Palette{}, UNITE, QStringLiteral("A <b> & C"), QString(), QStringLiteral("← Motif"),
                                   [&clics] { ++clics; });
    hote.setLayout(rangee);
    auto* titre = qobject_cast<QLabel*>(rangee->itemAt(0)->widget());
    ASSERT_NE(titre, nullptr);
    EXPECT_EQ(titre->text(), QStringLiteral("<b>A &lt;b&gt; &amp; C</b>"));
    EXPECT_EQ(titre->textFormat(), Qt::RichText);

    auto* lien = qobject_cast<QPushButton*>(rangee->itemAt(1)->widget());
    ASSERT_NE(lien, nullptr);
    EXPECT_EQ(lien->focusPolicy(), Qt::NoFocus);
    lien->click();
    EXPECT_EQ(clics, 1);

    QWidget autre;
    auto* avec = detail::_entete(Palette{}, UNITE, QString(), QStringLiteral("x<y"), QStringLiteral("←"), [] {});
    autre.setLayout(avec);
    EXPECT_EQ(qobject_cast<QLabel*>(avec->itemAt(0)->widget())->text(),
              QStringLiteral("<b></b><br><span style='color:#9aa0a6;font-size:11px;'>x&lt;y</span>"));
}

TEST(BoutonsEtBandeau, AnExceptionOfAnActionStaysInsideAndBannersArePlain)
{
    int clics = 0;
    std::unique_ptr<QPushButton> plein(detail::_bouton_plein(Palette{}, UNITE, QStringLiteral("Go"), [&clics] {
        ++clics;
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

#include "chat/ui/clean_copy.h"
#include "chat/ui/ovela_bubble.h"
#include "chat/ui/ovela_markup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/desk/recorded_url_opener.h"

namespace velmora::ui {
namespace ovela_markup_test {

using nlohmann::ordered_json;

const char* const BULLET = "&nbsp;&nbsp;\u2022&nbsp;";

TEST(OvelaRenderMd, TheAnswerIsEscapedThenGivenItsFewTags)
{
    const std::string bullet = BULLET;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"a < b & c", "a &lt; b &amp; c"},
        {"\"x\" l'y <script>", "&quot;x&quot; l&#x27;y &lt;script&gt;"},
        {"**Attention** : dose", "<b>Attention</b> : dose"},
        {"**a** et **b**", "<b>a</b> et <b>b</b>"},
        {"Prendre *avec* de l'eau", "Prendre <i>avec</i> de l&#x27;eau"},
        {"2*3*4", "2*3*4"},
        {"x * y * z", "x * y * z"},
        {"snake_case*x*", "snake_case*x*"},
        {"é*x*", "é*x*"},
        {"*a **b** c*", "<i>a <b>b</b> c</i>"},
        {"**gras\nsur deux lignes**", "<b>gras<br>sur deux lignes</b>"},
        {"* item", bullet + "item"},
        {"  - item", bullet + "item"},
        {"• déjà", bullet + "déjà"},
        {"-item", "-item"},
        {"1. item", "1. item"},
        {"- ", bullet},
        {"- **Dose** : 1 cp", bullet + "<b>Dose</b> : 1 cp"},
        {"a\n\nb", "a<br><br>b"},
        {"  retrait", "  retrait"},
        {"<b>pas de balise</b>", "&lt;b&gt;pas de balise&lt;/b&gt;"},
    };
    for (const auto& [text, html] : cases) {
        EXPECT_EQ(_ovela_render_md(QString::fromStdString(text)).toStdString(), html) << text;
    }
}

// The italic rule as a pattern, the reference the one-pass scan must agree with on every short text.
QString italic_by_pattern(const QString& text)
{
    static const QRegularExpression italic(QStringLiteral(R"((?<![\*\w])\*(?!\s)(.+?)(?<!\s)\*(?!\*))"),
                                           QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).replace(italic, QStringLiteral("<i>\\1</i>"));
}

TEST(OvelaItalicMarkup, AgreesWithThePatternOnEveryShortText)
{
    // Asterisks, white space, word characters (a letter, "_", one outside the BMP) and punctuation.
    const QStringList alphabet{QStringLiteral("*"), QStringLiteral(" "), QStringLiteral("a"), QStringLiteral("_"),
                               QStringLiteral("."), QStringLiteral("\n"), QString::fromUtf8("\U0001D400")};
    std::vector<QString> shorter{QString()};
    for (int length = 1; length <= 6; ++length) {
        std::vector<QString> longer;
        for (const QString& text : shorter) {
            for (const QString& c : alphabet) {
                longer.push_back(text + c);
            }
        }
        for (const QString& text : longer) {
            EXPECT_EQ(italic_markup(text), italic_by_pattern(text)) << text.toStdString();
        }
        shorter = std::move(longer);
    }
}

TEST(OvelaItalicMarkup, ALongAnswerOfUnclosedAsterisksIsLeftAsItIs)
{
    QString text;
    for (int i = 0; i < 10'000; ++i) {
        text += QStringLiteral(" *a");
    }
    EXPECT_EQ(italic_markup(text), text);
    EXPECT_EQ(italic_markup(text + QStringLiteral("*")), QStringLiteral(" <i>a") + text.mid(3) + QStringLiteral("</i>"));
}

TEST(OvelaSources, EachRecordGivesItsNumberedEscapedLine)
{
    const ordered_json sources = ordered_json::array({
        {{"label", "  RCP Doliprane  "}, {"url", "https://www.base-donnees.fr/rcp?id=1"}},
        {{"who", "HAS"}, {"loc", "p. 12"}},
        {{"loc", "§ 4"}},
        {{"who", nullptr}, {"origine", ""}},
        {{"n", 7}, {"origine", "ANSM"}, {"url", "ansm.sante.fr/x"}},
        {{"n", "<3>"}, {"label", "Q&R \"grossesse\""}},
        "pas un objet",
    });
    const QStringList lines = source_lines(sources, QStringLiteral("#2f8c80"));
    const QStringList expected{
        "<b>[1]</b> RCP Doliprane <a href=\"https://www.base-donnees.fr/rcp?id=1\" "
        "style=\"color:#2f8c80;text-decoration:none;\">\u2197 base-donnees.fr</a>",
        "<b>[2]</b> HAS \u2014 p. 12",
        "<b>[3]</b>  \u2014 § 4",
        "<b>[7]</b> ANSM <a href=\"ansm.sante.fr/x\" style=\"color:#2f8c80;text-decoration:none;\">\u2197 ansm.sante.fr</a>",
        "<b>[&lt;3&gt;]</b> Q&amp;R &quot;grossesse&quot;",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(source_lines("RCP", QStringLiteral("#000")).isEmpty());
}

TEST(OvelaSources, OnlyTheFirstEightRecordsCount)
{
    ordered_json sources = ordered_json::array();
    for (int i = 0; i < 10; ++i) {
        sources.push_back({{"label", "S" + std::to_string(i)}});
    }
    const QStringList lines = source_lines(sources, QStringLiteral("#000"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines.last(), QStringLiteral("<b>[8]</b> S7"));
}

TEST(OvelaMessageBubble, AQuestionIsPlainTextAndNeverShowsSources)
{
    const OvelaMessageBubble bubble(QStringLiteral("**<b>moi</b>**"), true, ordered_json::array({{{"label", "RCP"}}}));
    EXPECT_EQ(bubble.message_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bubble.message_label()->text(), QStringLiteral("**<b>moi</b>**"));
    EXPECT_EQ(bubble.sources_button(), nullptr);
    EXPECT_TRUE(bubble.styleSheet().contains("background:#3aa99a;"));
}

TEST(OvelaMessageBubble, TheSourcesFoldAndOnlyWebLinksOpen)
{
    auto opener = std::make_shared<platform::RecordedUrlOpener>();
    OvelaMessageBubble bubble(QStringLiteral("**Réponse**"), false,
                              ordered_json::array({{{"label", "RCP"}, {"url", "https://ansm.fr/a"}}}),
                              BubbleLook{.scale = {}, .url_opener = opener});
    EXPECT_EQ(bubble.message_label()->text(), QStringLiteral("<b>Réponse</b>"));
    ASSERT_NE(bubble.sources_button(), nullptr);
    EXPECT_FALSE(bubble.sources_box()->openExternalLinks());
    EXPECT_EQ(bubble.sources_button()->text(), QString::fromUtf8(SOURCES_SHOW_TEXT));
    EXPECT_FALSE(bubble.sources_box()->isVisibleTo(&bubble));
    QTest::mouseClick(bubble.sources_button(), Qt::LeftButton);
    EXPECT_TRUE(bubble.sources_box()->isVisibleTo(&bubble));
    EXPECT_EQ(bubble.sources_button()->text(), QString::fromUtf8(SOURCES_HIDE_TEXT));
    QTest::mouseClick(bubble.sources_button(), Qt::LeftButton);
    EXPECT_FALSE(bubble.sources_box()->isVisibleTo(&bubble));
    EXPECT_EQ(bubble.sources_button()->text(), QString::fromUtf8(SOURCES_SHOW_TEXT));

    Q_EMIT bubble.sources_box()->linkActivated(QStringLiteral("https://ansm.fr/a"));
    Q_EMIT bubble.sources_box()->linkActivated(QStringLiteral("file:///C:/Windows/system32/calc.exe"));
    Q_EMIT bubble.sources_box()->linkActivated(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opener->opened(), std::vector<std::string>{"https://ansm.fr/a"});
}

TEST(OvelaBreakableRuns, ALongRunGetsABreakOpportunityEveryThirtyCharactersAndNothingElseChanges)
{
    const QString zwsp(QChar(0x200B));
    const QString trente(UNBROKEN_RUN_MAX_CHARS, QLatin1Char('x'));
    const QString emoji = QString::fromUtf8("\U0001F600");
    const std::vector<std::pair<QString, QString>> cases {
        {QString(), QString()},
        {trente, trente},
        {trente + QStringLiteral(" ") + trente, trente + QStringLiteral(" ") + trente},
        {trente + trente + QStringLiteral("y"), trente + zwsp + trente + zwsp + QStringLiteral("y")},
        {trente + QStringLiteral("\n") + trente, trente + QStringLiteral("\n") + trente},
        // never next to an asterisk: the bold and italic marks read as they were
        {trente + QStringLiteral("**b**"), trente + QStringLiteral("**b**")},
        {trente + QStringLiteral("*yz"), trente + QStringLiteral("*y") + zwsp + QStringLiteral("z")},
        // a character outside the basic plane counts once and stays whole
        {QString(UNBROKEN_RUN_MAX_CHARS - 1, QLatin1Char('x')) + emoji + emoji,
         QString(UNBROKEN_RUN_MAX_CHARS - 1, QLatin1Char('x')) + emoji + zwsp + emoji},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(breakable_runs(text), expected) << text.toStdString();
        EXPECT_EQ(QString(breakable_runs(text)).remove(QChar(0x200B)), text);
    }
}

// The elements Qt would draw from a rich text: images and links.
struct ElementsRendus {
    int images = 0;
    QStringList liens;
};

ElementsRendus elements_rendus(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    ElementsRendus elements;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            elements.images += format.isImageFormat() ? 1 : 0;
            if (format.isAnchor()) {
                elements.liens << format.anchorHref();
            }
        }
    }
    return elements;
}

TEST(OvelaMessageBubble, ServedMarkupIsShownAsTextAndOnlyTheSourcesOwnLinksAreLinks)
{
    const QString servi = QStringLiteral("<img src='file:///etc/passwd'> <a href=\"file:///C:/x.exe\">ici</a> "
                                         "**<img src=x>** *<a href=y>z</a>*");
    const OvelaMessageBubble bubble(
        servi, false,
        ordered_json::array({{{"label", "<img src='file:///etc/passwd'>"},
                              {"url", "https://ansm.fr/a\"><img src='file:///etc/passwd'><a href=\"file:///x"}}}));
    const ElementsRendus reponse = elements_rendus(bubble.message_label()->text());
    EXPECT_EQ(reponse.images, 0);
    EXPECT_TRUE(reponse.liens.isEmpty()) << reponse.liens.join(' ').toStdString();
    QTextDocument montre;
    montre.setHtml(bubble.message_label()->text());
    EXPECT_EQ(montre.toPlainText().remove(QChar(0x200B)),
              QStringLiteral("<img src='file:///etc/passwd'> <a href=\"file:///C:/x.exe\">ici</a> <img src=x> "
                             "<a href=y>z</a>"));

    // The sources' one link per record, its address kept whole in its one attribute.
    const ElementsRendus sources = elements_rendus(bubble.sources_box()->text());
    EXPECT_EQ(sources.images, 0);
    EXPECT_EQ(sources.liens,
              QStringList {QStringLiteral("https://ansm.fr/a\"><img src='file:///etc/passwd'><a href=\"file:///x")});
}

TEST(OvelaMessageBubble, ARunWithoutABreakWrapsWithinTheBubble)
{
    OvelaMessageBubble bubble(QStringLiteral("Voir ") + QString(5000, QLatin1Char('x')) + QStringLiteral(" fin"), false,
                              nullptr);
    bubble.setFixedWidth(300);
    bubble.show();
    QApplication::processEvents();
    const QLabel* label = bubble.message_label();
    EXPECT_LE(label->geometry().right(), bubble.contentsRect().right());
    EXPECT_LE(label->minimumSizeHint().width(), 300);
    // The whole run is laid out on lines of the bubble's width, none of it past the edge.
    EXPECT_GT(label->height(), 20 * label->fontMetrics().height());
}

TEST(OvelaMessageBubble, ACopyOfTheAnswerIsWhatTheServerSent)
{
    const QString url
        = QStringLiteral("https://exemple.fr/") + QString(60, QLatin1Char('a')) + QStringLiteral("/fiche");
    const QString code = QString(45, QLatin1Char('7'));
    const QString answer = QStringLiteral("Voir ") + url + QStringLiteral(" code ") + code;
    OvelaMessageBubble bubble(answer, false);
    bubble.resize(300, 400);
    bubble.show();
    QLabel* label = bubble.message_label();
    QTextDocument shown;
    shown.setHtml(label->text());
    ASSERT_TRUE(shown.toPlainText().contains(QChar(0x200B))); // the runs still wrap in the bubble
    label->setSelection(0, static_cast<int>(shown.toPlainText().size()));
    ASSERT_TRUE(label->hasSelectedText());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), answer);
    EXPECT_EQ(without_break_points(breakable_runs(url)), url);
}

TEST(OvelaMessageBubble, SourcesWithoutAnyTitleGiveNoBlock)
{
    const OvelaMessageBubble bubble(QStringLiteral("R"), false, ordered_json::array({{{"url", "https://x.fr"}}}));
    EXPECT_EQ(bubble.sources_button(), nullptr);
}

} // namespace ovela_markup_test
} // namespace velmora::ui

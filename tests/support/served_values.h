#pragma once
// A card fed served values of 5,000 characters (markup, a line break and a right-to-left override early in each):
// each label that shows one shows it plain, cut and on its lines, with the whole value in a plain tooltip, and the
// card keeps a size a screen holds, as its picture shows.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QChar>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/shown_tooltip.h"
#include "ui/shell/plain_label.h"

namespace velmora::testing {

// The start of every served value, and what a label shows of it once its controls are written out.
inline const std::string SERVED_HEAD = "<img src='file:///etc/passwd'>\n\u202E";
inline const QString SHOWN_HEAD = QStringLiteral("<img src='file:///etc/passwd'>\\n\\u202E");

// A served value of more than 5,000 characters beginning with `head`, then SERVED_HEAD, then a run without a
// break.
inline std::string long_served(const std::string& head)
{
    return head + SERVED_HEAD + std::string(5000, 'x');
}

struct ServedLabels {
    // Labels showing a served value, and those of them showing it cut ("…" at the end).
    int shown = 0;
    int cut = 0;
};

// Checks every label of `card` that shows a served value (long_served) and counts them. `card` is laid out and
// drawn first (grab), and its picture must fit in `max_size`.
inline ServedLabels expect_served_values_cut(QWidget& card, QSize max_size)
{
    const QPixmap picture = card.grab();
    EXPECT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), max_size.width()) << card.metaObject()->className();
    EXPECT_LE(picture.height(), max_size.height()) << card.metaObject()->className();
    const QChar ellipsis(0x2026);
    int shown = 0;
    int cut = 0;
    for (const QLabel* label : card.findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<img src="))) {
            continue;
        }
        ++shown;
        SCOPED_TRACE(label->text().left(60).toStdString());
        // Shown as it is: the markup is text, the controls are written out, each line holds at most a sentence.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        // A label of several lines keeps the value's own line breaks; the other controls are written out.
        EXPECT_TRUE(lines.size() > 1 || label->text().contains(SHOWN_HEAD));
        EXPECT_FALSE(label->text().contains(QChar(0x202E)));
        EXPECT_LE(lines.size(), ui::CARD_MAX_LINES);
        for (const QString& line : lines) {
            EXPECT_LE(line.size(), static_cast<qsizetype>(ui::CARD_SENTENCE_MAX_BYTES) + 1);
        }
        // The value as it came in the tooltip, as plain text, up to the tooltip's own bound: the whole value when
        // the label shows it cut.
        const QString tooltip = shown_tooltip(*label);
        EXPECT_TRUE(tooltip.contains(QStringLiteral("<img src='file:///etc/passwd'>")))
            << tooltip.left(80).toStdString();
        EXPECT_LE(tooltip.size(), ui::TOOLTIP_MAX_CHARS + 1);
        if (label->text().endsWith(ellipsis)) {
            ++cut;
            EXPECT_EQ(tooltip.size(), ui::TOOLTIP_MAX_CHARS + 1) << "the whole value, to the tooltip's bound";
        }
    }
    return {.shown = shown, .cut = cut};
}

// One window of a table: how it is made and shown, the size its picture must fit in, and how many of its labels
// show a served value, and show it cut.
struct ServedWindowCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    QSize max_size;
    int shown;
    int cut;
};

inline void expect_served_windows(const std::vector<ServedWindowCase>& cases)
{
    for (const ServedWindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> window = c.make();
        const ServedLabels labels = expect_served_values_cut(*window, c.max_size);
        EXPECT_EQ(labels.shown, c.shown);
        EXPECT_EQ(labels.cut, c.cut);
    }
}

} // namespace velmora::testing

#include "ui/shell/growing_body.h"

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/seen_whole.h"

namespace velmora::ui::growing_body_test {

constexpr int BODY_MARGIN = 12;

QString words(int count)
{
    QStringList text;
    for (int index = 0; index < count; ++index) {
        text << QStringLiteral("mot%1").arg(index);
    }
    return text.join(QLatin1Char(' '));
}

// A fixed-width window as the program's dialogs are: a header above the body, a button below it, and in the body
// wrapped lines of several words.
class GrowingWindow {
public:
    explicit GrowingWindow(const std::vector<int>& line_words)
    {
        window_.setFixedWidth(300);
        auto* root = new QVBoxLayout(&window_);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);
        header_ = new QFrame(&window_);
        header_->setFixedHeight(40);
        root->addWidget(header_);
        body_ = new GrowingBody(window_);
        root->addWidget(body_);
        button_ = new QPushButton(QStringLiteral("Enregistrer"), &window_);
        root->addWidget(button_);
        auto* lines = new QVBoxLayout(body_->content());
        lines->setContentsMargins(BODY_MARGIN, BODY_MARGIN, BODY_MARGIN, BODY_MARGIN);
        lines->setSpacing(6);
        for (const int count : line_words) {
            auto* line = new QLabel(words(count), body_->content());
            line->setWordWrap(true);
            lines->addWidget(line);
            lines_.push_back(line);
        }
    }

    QWidget& window() { return window_; }
    GrowingBody& body() const { return *body_; }
    QLabel& line(std::size_t index) const { return *lines_.at(index); }

    void show()
    {
        window_.show();
        QApplication::processEvents();
    }

    // Moves the window down to the bottom of its screen's free area, as a dialog opened over a panel at its foot.
    void place_low()
    {
        const QRect area = window_.screen()->availableGeometry();
        window_.move(area.left(), area.bottom() + 1 - window_.frameGeometry().height());
    }

    // Every line shown, the header and the button are seen whole once the body is scrolled to them with its scroll
    // bar where one is shown, each line as tall as its text at its width and no wider than the body's view.
    void expect_all_seen_whole(const std::string& where) const
    {
        EXPECT_TRUE(testing::seen_whole(window_, *header_)) << where;
        EXPECT_TRUE(testing::seen_whole(window_, *button_)) << where;
        for (const QLabel* line : lines_) {
            if (line->isVisibleTo(&window_)) {
                EXPECT_TRUE(testing::seen_whole_by_scrolling(window_, *line)) << where << ", " << line->text().size();
                EXPECT_EQ(line->height(), line->heightForWidth(line->width())) << where;
            }
        }
    }

    // The window is as tall as its body's lines: no scroll bar, every part seen whole without scrolling, and the
    // last line shown ends at the body's margin above the button.
    void expect_fitted(const std::string& where) const
    {
        EXPECT_FALSE(body_->verticalScrollBar()->isVisible()) << where;
        expect_all_seen_whole(where);
        const QLabel* last = nullptr;
        for (const QLabel* line : lines_) {
            last = line->isVisibleTo(&window_) ? line : last;
        }
        ASSERT_NE(last, nullptr) << where;
        const int last_bottom = last->mapTo(body_->viewport(), QPoint(0, last->height())).y();
        EXPECT_EQ(body_->viewport()->height() - last_bottom, BODY_MARGIN) << where;
    }

    void expect_within_screen(const std::string& where) const
    {
        EXPECT_TRUE(window_.screen()->availableGeometry().contains(window_.frameGeometry()))
            << where << ": " << window_.frameGeometry().y() << " + " << window_.frameGeometry().height();
    }

private:
    QWidget window_;
    QFrame* header_ = nullptr;
    GrowingBody* body_ = nullptr;
    QPushButton* button_ = nullptr;
    std::vector<QLabel*> lines_;
};

TEST(GrowingBody, TheWindowTakesItsBodysHeightAtItsShowingAndAfterEveryChangeWithinTheScreen)
{
    struct Change {
        std::string what;
        std::function<void(GrowingWindow&)> make;
        // Made through show_whole, checked before the event loop turns; otherwise checked once it has turned.
        bool shown_whole;
    };
    const Change changes[] = {
        {"none", [](GrowingWindow&) {}, false},
        {"a hidden line shown", [](GrowingWindow& w) { w.line(2).show(); }, false},
        {"a hidden line shown whole",
         [](GrowingWindow& w) {
             w.line(2).show();
             w.body().show_whole(w.line(2));
         },
         true},
        {"a longer text", [](GrowingWindow& w) { w.line(1).setText(words(90)); }, false},
        {"a longer text shown whole",
         [](GrowingWindow& w) {
             w.line(1).setText(words(90));
             w.body().show_whole(w.line(1));
         },
         true},
        {"a shorter text", [](GrowingWindow& w) { w.line(0).setText(words(2)); }, false},
        {"a line hidden", [](GrowingWindow& w) { w.line(1).hide(); }, false},
    };
    for (const Change& change : changes) {
        GrowingWindow w({30, 12, 40});
        w.line(2).hide();
        w.show();
        w.place_low();
        const int shown_height = w.window().height();
        change.make(w);
        if (!change.shown_whole) {
            QApplication::processEvents();
        }
        w.expect_fitted(change.what);
        w.expect_within_screen(change.what);
        if (change.what != "none") {
            EXPECT_NE(w.window().height(), shown_height) << change.what;
        }
    }
}

TEST(GrowingBody, BeyondTheScreenTheWindowStopsAtItsFreeAreaAndTheBodyScrollsToALineShownBelowTheFold)
{
    const int screen_height = QGuiApplication::primaryScreen()->availableGeometry().height();
    // Lines enough for twice the screen's height, the last one hidden until it is shown whole.
    std::vector<int> line_words(static_cast<std::size_t>(screen_height / 30), 25);
    line_words.push_back(25);
    GrowingWindow w(line_words);
    w.line(line_words.size() - 1).hide();
    w.show();

    EXPECT_EQ(w.window().frameGeometry().height(), screen_height);
    EXPECT_TRUE(w.body().verticalScrollBar()->isVisible());
    EXPECT_FALSE(w.body().horizontalScrollBar()->isVisible());
    w.expect_within_screen("shown");
    w.expect_all_seen_whole("shown");

    w.body().verticalScrollBar()->setValue(0);
    QLabel& last = w.line(line_words.size() - 1);
    last.show();
    w.body().show_whole(last);
    EXPECT_TRUE(testing::seen_whole(w.window(), last));
    EXPECT_EQ(w.window().frameGeometry().height(), screen_height);
}

} // namespace velmora::ui::growing_body_test

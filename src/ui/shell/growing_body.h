#pragma once

// The body of a fixed-width window that grows with what it shows rather than squeezing it: the body's widgets sit
// in a scroll area, and the window is kept as tall as they need at its width (with what it holds above and below
// the body), at most as tall as the free area of its screen, and within that area. Beyond that height the body
// scrolls. A change of what the body shows (a line shown, a longer text) sizes the window again; so does its
// showing.

#include <QScrollArea>

namespace velmora::ui {

class GrowingBody final : public QScrollArea {
    Q_OBJECT

public:
    // `window`: the fixed-width window whose vertical layout holds the body, once added to it.
    explicit GrowingBody(QWidget& window);

    // Where the body's widgets and layout go.
    QWidget* content() const { return content_; }

    // Sizes the window to what the content shows now and scrolls, if it must, until `child` (a widget of the
    // content) is whole in view: a line just shown is seen at once, even below the fold.
    void show_whole(QWidget& child);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The height the content needs at a width: its layout's for that width, never less than its minimum.
    int content_height(int width) const;
    void fit_window();

    QWidget& window_;
    QWidget* content_;
};

} // namespace velmora::ui

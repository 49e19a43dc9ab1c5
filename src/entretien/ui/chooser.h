#pragma once

// The interview chooser: a small floating menu of coloured buttons, one per entry offered at that moment,
// shown beside the ENTRETIEN tab. Entries with a section are grouped under the section titles on two columns;
// entries without any section stand in one column (the step menu of an accompaniment). A click runs the
// entry's callback and nothing else. GUI thread only.

#include <vector>

#include <QPointer>
#include <QWidget>

#include "entretien/rubriques.h"
#include "entretien/scale.h"

class QLayout;
class QPushButton;
class QVBoxLayout;

namespace velmora::entretien {

class EntretienChooser : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 430; // width before scaling

    explicit EntretienChooser(Scale scale = {}, QWidget* parent = nullptr);

    // Replaces every button and title with those of `options`, in the given order, and fits the height.
    void set_options(const std::vector<ChooserOption>& options);
    // Fits the height, then opens the chooser just left of the tab `handle`.
    void show_next_to(QWidget* handle);

    // The layout holding the buttons and section titles.
    QVBoxLayout* buttons_layout() const { return _btns; }

private:
    void _build();
    void _set_sections(const std::vector<ChooserOption>& options);
    void _fit();
    QPushButton* _bouton(const ChooserOption& opt, bool compact = false);
    static void _clear(QLayout* layout);

    const Scale _s;
    QVBoxLayout* _btns = nullptr;
};

namespace detail {

// Moves the top-level `widget` just left of the tab `handle`, centred on it vertically and kept inside the
// primary screen's available area (scale(6) + 1 pixel columns free beside the tab), then shows, raises and
// activates it. Every panel opened from the interview menu stands there.
void _place_next_to(QWidget* widget, const QWidget* handle, const Scale& scale);

} // namespace detail

} // namespace velmora::entretien

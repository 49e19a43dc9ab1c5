#pragma once

// A word-wrapping label whose height follows the width the layout really gives it: a plain wrapped label works
// out its minimum height on an ideal width of its own, so in a narrow column its last lines fall under the edge.
// Until it has a width, it answers on a hint width its owner gives.

#include <QLabel>
#include <QString>

namespace velmora::ui::poste {

class WrapLabel : public QLabel {
    Q_OBJECT

public:
    // `hint_width`: already scaled; 0 for none.
    explicit WrapLabel(const QString& text = {}, int hint_width = 0, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width heights are computed on: the label's own, else the hint width, else a plain label's choice.
    int _largeur() const;

    int _hint_w = 0;
    int _last_w = -1;
};

} // namespace velmora::ui::poste

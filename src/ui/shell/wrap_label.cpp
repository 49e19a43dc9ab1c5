#include "ui/shell/wrap_label.h"

#include <QResizeEvent>

namespace velmora::ui::poste {

WrapLabel::WrapLabel(const QString& text, int hint_width, QWidget* parent)
    : QLabel(text, parent)
    , _hint_w(hint_width)
{
    setWordWrap(true);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
}

int WrapLabel::_largeur() const
{
    // A label never laid out still reports Qt's default geometry: it has no width of its own yet.
    if (testAttribute(Qt::WA_Resized) && width() != 0) {
        return width();
    }
    if (_hint_w != 0) {
        return _hint_w;
    }
    return QLabel::sizeHint().width();
}

QSize WrapLabel::sizeHint() const
{
    const int largeur = _largeur();
    return {largeur, heightForWidth(largeur)};
}

QSize WrapLabel::minimumSizeHint() const
{
    return {0, heightForWidth(_largeur())};
}

void WrapLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (width() != _last_w) {
        _last_w = width();
        updateGeometry();
    }
}

} // namespace velmora::ui::poste

// A worker of ours calls a widget's method (QLabel::setText) while the GUI thread owns the widget, with no
// hand-over: a real race of ours, inside Qt's code on both sides. The verdict must keep it
// (tsan_probe_verdict.py).
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include "unseen_threads.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    auto label = std::make_unique<QLabel>(QStringLiteral("Attente"));
    label->show();
    QApplication::processEvents();
    QLabel* const shown = label.get();
    probe::run_unseen([shown] { shown->setText(QStringLiteral("Carte lue : %1").arg(42)); });
    QApplication::processEvents();
    const QPixmap painted = label->grab();
    const bool changed = label->text() != QStringLiteral("Attente");
    label.reset();
    return changed && !painted.isNull() ? 0 : 1;
}

#include "chat/ui/clean_copy.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>

namespace velmora::ui {

namespace {

constexpr QChar BREAK_POINT(0x200B);

void copy_selection(const QLabel& label)
{
    if (label.hasSelectedText()) {
        QGuiApplication::clipboard()->setText(without_break_points(label.selectedText()));
    }
}

class CleanCopyFilter : public QObject {
public:
    explicit CleanCopyFilter(QLabel& label) : QObject(&label), label_(label) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &label_) {
            return false;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            copy_selection(label_);
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            QMenu menu(&label_);
            QAction* copy = menu.addAction(QStringLiteral("Copier"), [this] { copy_selection(label_); });
            copy->setEnabled(label_.hasSelectedText());
            menu.addAction(QStringLiteral("Tout sélectionner"),
                           [this] { label_.setSelection(0, static_cast<int>(label_.text().size())); });
            menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }

private:
    QLabel& label_;
};

} // namespace

QString without_break_points(const QString& shown)
{
    QString copied = shown;
    copied.remove(BREAK_POINT);
    return copied;
}

void copy_without_break_points(QLabel& label)
{
    label.installEventFilter(new CleanCopyFilter(label));
}

} // namespace velmora::ui

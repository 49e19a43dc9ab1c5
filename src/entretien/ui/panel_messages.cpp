#include "entretien/ui/panel_messages.h"

#include <QMessageBox>
#include <QPushButton>

namespace velmora::entretien {

namespace {

class BoitesQt final : public PanelMessages {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        plain(parent, QMessageBox::Information, title, text);
    }

    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        plain(parent, QMessageBox::Warning, title, text);
    }

    Choix fiche_enregistree(QWidget* parent, const QString& text) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QStringLiteral("Fiche enregistrée"));
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        const QPushButton* ouvrir = box.addButton(QStringLiteral("Ouvrir"), QMessageBox::AcceptRole);
        const QPushButton* imprimer = box.addButton(QStringLiteral("Imprimer"), QMessageBox::ActionRole);
        box.addButton(QStringLiteral("Fermer"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == ouvrir) {
            return Choix::Ouvrir;
        }
        return box.clickedButton() == imprimer ? Choix::Imprimer : Choix::Fermer;
    }

private:
    static void plain(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
    {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
};

} // namespace

std::shared_ptr<PanelMessages> boites_qt()
{
    return std::make_shared<BoitesQt>();
}

} // namespace velmora::entretien

#include "ui/hub/attachment_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "core/text_cap.h"
#include "counter/hds/hds_log.h"
#include "counter/hds/hds_resolution.h"

namespace velmora::ui {

std::unique_ptr<QMessageBox> make_attachment_box(const nlohmann::json& resolution, QWidget* parent)
{
    const auto question = counter::attachment_question(resolution);
    if (!question) {
        return nullptr;
    }
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(counter::ATTACHMENT_TITLE);
    box->setIcon(QMessageBox::Question);
    // The identity is the server's text: shown as it is, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(question->text);
    box->setInformativeText(question->informative_text);
    box->addButton(counter::ATTACHMENT_YES, QMessageBox::YesRole);
    box->addButton(counter::ATTACHMENT_NO, QMessageBox::NoRole);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    return box;
}

bool demander_rattachement_dossier(const nlohmann::json& resolution)
{
    try {
        const auto box = make_attachment_box(resolution);
        if (!box) {
            return false;
        }
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::YesRole) {
                yes = button;
            }
        }
        box->exec();
        const bool accepted = yes != nullptr && box->clickedButton() == yes;
        counter::hds_log()->info("[HDS] rapprochement de dossier proposé ({}) : {}",
                                 counter::resolution_genre(resolution), accepted ? "accepté" : "refusé");
        return accepted;
    } catch (const std::exception& error) {
        counter::hds_log()->warn("[HDS] question de rapprochement impossible : {}", core::capped_for_log(error.what()));
        return false;
    }
}

} // namespace velmora::ui

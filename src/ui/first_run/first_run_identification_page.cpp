#include "ui/first_run/first_run_identification_page.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/gui_handoff.h"
#include "core/threads.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/field_arrows.h"

namespace velmora::ui {

using namespace settings;
namespace {

namespace pal = wizard_palette;

QString field_box_style()
{
    return QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }")
        .arg(pal::CARD, pal::BORDER);
}

QString field_label_style()
{
    return QStringLiteral("font-weight: bold; font-size: 11px; color: %1; border: none; background: transparent;")
        .arg(pal::TEXT_DARK);
}

QString trimmed_text(const QLineEdit* edit)
{
    return edit->text().trimmed();
}

} // namespace

FirstRunIdentificationPage::FirstRunIdentificationPage(
    Verifier verifier, WizardPrompts prompts, QWidget* dialog, QWidget* parent)
    : QWidget(parent), verifier_(std::move(verifier)), prompts_(prompts.completed()), dialog_(dialog)
{
    setObjectName(QStringLiteral("p1"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#p1 { background: %1; }").arg(pal::CARD));

    auto* p1lay = new QVBoxLayout(this);
    p1lay->setSpacing(8);
    p1lay->setContentsMargins(20, 16, 20, 16);

    edit_phid_ = make_field(p1lay, QStringLiteral("Identifiant pharmacie (pharmacy_id)"),
                            QStringLiteral("ex: pharmacie_exemple_01"));
    edit_phid_->setObjectName(QStringLiteral("edit_phid"));
    edit_num_ = make_field(p1lay, QStringLiteral("Numéro pharmacie (num_pharma)"), QStringLiteral("ex: 12345678"));
    edit_num_->setObjectName(QStringLiteral("edit_num"));

    auto* cpt_frame = new QFrame(this);
    cpt_frame->setStyleSheet(field_box_style());
    auto* cpt_fl = new QVBoxLayout(cpt_frame);
    cpt_fl->setSpacing(3);
    cpt_fl->setContentsMargins(10, 7, 10, 7);
    auto* cpt_lbl = new QLabel(QStringLiteral("Numéro de comptoir"), cpt_frame);
    cpt_lbl->setTextFormat(Qt::PlainText);
    cpt_lbl->setStyleSheet(field_label_style());
    spin_comptoir_ = new QSpinBox(cpt_frame);
    spin_comptoir_->setObjectName(QStringLiteral("spin_comptoir"));
    spin_comptoir_->setRange(0, 99);
    spin_comptoir_->setValue(9);
    spin_comptoir_->setStyleSheet(QStringLiteral("QSpinBox { border: none; background: transparent; }")
                                  + spin_arrow_rules(18));
    cpt_fl->addWidget(cpt_lbl);
    cpt_fl->addWidget(spin_comptoir_);
    p1lay->addWidget(cpt_frame);

    p1lay->addStretch(1);

    status1_ = new QLabel(QString(), this);
    status1_->setObjectName(QStringLiteral("status1"));
    status1_->setTextFormat(Qt::PlainText);
    status1_->setWordWrap(true);
    status1_->setAlignment(Qt::AlignCenter);
    status1_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; border: none; background: transparent;").arg(pal::TEXT_MED));
    p1lay->addWidget(status1_);

    btn_next_ = new QPushButton(QStringLiteral("Suivant  →"), this);
    btn_next_->setObjectName(QStringLiteral("btn_next"));
    btn_next_->setCursor(Qt::PointingHandCursor);
    btn_next_->setMinimumHeight(46);
    btn_next_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                            "font-size: 14px; border: none; border-radius: 10px; }"
                                            "QPushButton:hover { background: %2; }"
                                            "QPushButton:pressed { background: %3; }")
                                 .arg(pal::GREEN_MED, pal::GREEN_ACCENT, pal::GREEN_DARK));
    p1lay->addWidget(btn_next_);

    connect(btn_next_, &QPushButton::clicked, this, [this] { on_next(); });
    declare_enter_default(*this);
}

QLineEdit* FirstRunIdentificationPage::make_field(
    QVBoxLayout* parent_lay, const QString& label_text, const QString& placeholder)
{
    auto* box = new QFrame(this);
    box->setStyleSheet(field_box_style());
    auto* lay = new QVBoxLayout(box);
    lay->setSpacing(3);
    lay->setContentsMargins(10, 7, 10, 7);
    auto* label = new QLabel(label_text, box);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(field_label_style());
    auto* edit = new QLineEdit(box);
    edit->setText(QString());
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 2px 0px; }"));
    lay->addWidget(label);
    lay->addWidget(edit);
    parent_lay->addWidget(box);
    return edit;
}

std::string FirstRunIdentificationPage::pharmacy_id() const
{
    return trimmed_text(edit_phid_).toStdString();
}

std::string FirstRunIdentificationPage::num_pharma() const
{
    return trimmed_text(edit_num_).toStdString();
}

int FirstRunIdentificationPage::num_comptoir() const
{
    return spin_comptoir_->value();
}

void FirstRunIdentificationPage::set_verifying(bool verifying)
{
    verifying_ = verifying;
    for (QWidget* widget : {static_cast<QWidget*>(edit_phid_), static_cast<QWidget*>(edit_num_),
                            static_cast<QWidget*>(spin_comptoir_), static_cast<QWidget*>(btn_next_)}) {
        widget->setEnabled(!verifying);
    }
}

void FirstRunIdentificationPage::on_next()
{
    if (verifying_) {
        return;
    }
    const auto phid = pharmacy_id();
    const auto num = num_pharma();
    switch (check_identity_fields(phid, num)) {
    case IdentityCheck::Missing:
        prompts_.warning(dialog_, QStringLiteral("Champs requis"),
                         QStringLiteral("Veuillez renseigner l'identifiant et le numéro de pharmacie."));
        return;
    case IdentityCheck::NotANumber:
        prompts_.warning(
            dialog_, QStringLiteral("Erreur"), QStringLiteral("Le numéro de pharmacie doit être un nombre."));
        return;
    case IdentityCheck::Ok:
        break;
    }

    status1_->setText(QStringLiteral("Vérification en cours…"));
    set_verifying(true);

    const long long number = *pharmacy_number(num);
    QPointer<FirstRunIdentificationPage> guard(this);
    core::run_detached("wizard-verify", [verifier = verifier_, number, phid, guard = std::move(guard)]() mutable {
        PharmacyVerification answer;
        try {
            answer = verifier(number, phid);
        } catch (const std::exception& error) {
            answer = {false, std::string("Impossible de contacter le serveur (") + error.what() + ")"};
        } catch (...) {
            answer = {false, "Impossible de contacter le serveur (erreur inconnue)"};
        }
        core::post_to_gui(QCoreApplication::instance(), [guard = std::move(guard), answer = std::move(answer)] {
            if (guard) {
                guard->on_verified(answer);
            }
        });
    });
}

void FirstRunIdentificationPage::on_verified(const PharmacyVerification& answer)
{
    status1_->setText(QString());
    set_verifying(false);
    if (answer.error && !answer.error->empty()) {
        const auto text = QString::fromStdString(*answer.error)
            + QStringLiteral("\n\nContinuer quand même avec ces identifiants ?");
        if (!prompts_.ask_yes_no(dialog_, QStringLiteral("Erreur réseau"), text)) {
            return;
        }
    } else if (!answer.match) {
        prompts_.warning(dialog_, QStringLiteral("Identifiants incorrects"),
                         QStringLiteral("Le nom et le numéro de pharmacie ne correspondent pas."));
        return;
    }
    Q_EMIT identity_accepted();
}

} // namespace velmora::ui

#include "ameli/ui/ameli_panneau.h"

#include <QScrollArea>
#include <QStringList>

#include "ameli/step_answers.h"
#include "ameli/ui/saisie_bornee.h"

namespace velmora::ameli::ui {

namespace {

const char* const STYLE_SAISIE = "QLineEdit{border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;font-size:%3px;}";

OuiNon::Scale scale_of(const StepPanelSurface& panel)
{
    return [&panel](double px) { return panel._s(px); };
}

QLineEdit* open_input(const StepPanelSurface& panel, const StepItem& item)
{
    auto* input = new QLineEdit();
    input->setPlaceholderText(QString::fromStdString(item.exemple));
    input->setStyleSheet(QString::fromLatin1(STYLE_SAISIE).arg(panel._s(6)).arg(panel._s(4)).arg(panel._s(11)));
    input->setMinimumWidth(panel._s(150));
    return input;
}

} // namespace

QLabel* _encadre_aide(const std::vector<std::string>& lignes, const OuiNon::Scale& s)
{
    QStringList bullets;
    for (const std::string& line : lignes) {
        // The catalogue's help is text: escaped, so a "<" or "&" of the advice shows as written.
        bullets.append(QStringLiteral("• ") + QString::fromStdString(line).toHtmlEscaped());
    }
    auto* box = new QLabel(bullets.join(QStringLiteral("<br>")));
    box->setTextFormat(Qt::RichText);
    box->setWordWrap(true);
    box->setStyleSheet(QStringLiteral("QLabel{color:#7c2d12;background:#fef3c7;border-radius:%1px;padding:%2px;"
                                      "font-size:%3px;}")
                           .arg(s(8))
                           .arg(s(8))
                           .arg(s(11)));
    box->hide();
    return box;
}

QLayout* _lignes_du_corps(QWidget& panel)
{
    const auto areas = panel.findChildren<QScrollArea*>();
    if (!areas.isEmpty() && areas.front()->widget() != nullptr) {
        return areas.front()->widget()->layout();
    }
    return panel.layout();
}

std::optional<int> _rang_de_la_ligne(QLayout& corps, const QCheckBox* cb)
{
    for (int i = 0; i < corps.count(); ++i) {
        QLayout* row = corps.itemAt(i)->layout();
        if (row == nullptr) {
            continue;
        }
        for (int j = 0; j < row->count(); ++j) {
            if (row->itemAt(j)->widget() == cb) {
                return i;
            }
        }
    }
    return std::nullopt;
}

void _brancher(OuiNon& bascule, QCheckBox* cb, QLabel* aide, const std::string& aide_si)
{
    QObject::connect(&bascule, &OuiNon::changed, &bascule,
                     [toggle = &bascule, box = QPointer<QCheckBox>(cb), help = QPointer<QLabel>(aide),
                      opens_on_non = aide_si == "non"] {
                         if (box) {
                             box->setChecked(toggle->value == true);
                         }
                         if (!help) {
                             return;
                         }
                         help->setVisible(opens_on_non ? toggle->value == false : toggle->value == true);
                     });
}

void _lier_detail(OuiNon& bascule, QLineEdit& detail)
{
    QObject::connect(&detail, &QLineEdit::textChanged, &bascule, [toggle = &bascule](const QString& text) {
        const std::optional<bool> shown = reponse::effective(toggle->choisi, text.toStdString());
        if (shown != toggle->value) {
            toggle->set_value(shown);
        }
    });
}

void _rendre_reinitialisable(StepPanelSurface& panel)
{
    std::function<void()> reset_origine = panel.reset_entry();
    StepPanelSurface* surface = &panel;
    panel.set_reset_entry([reset_origine, surface] {
        if (reset_origine) {
            reset_origine();
        }
        if (surface->_ouinon) {
            for (const auto& [key, toggle] : *surface->_ouinon) {
                if (toggle) {
                    toggle->set_value(std::nullopt, true);
                }
            }
        }
        for (const auto* inputs : {&surface->_ouverts, &surface->_complements}) {
            if (*inputs) {
                for (const auto& [key, input] : **inputs) {
                    if (input) {
                        input->clear();
                    }
                }
            }
        }
        for (QLabel* label : surface->panel().findChildren<QLabel*>()) {
            if (label->styleSheet().contains(QStringLiteral("fef3c7"))) {
                label->hide();
            }
        }
    });
    panel.reset_etendu = true;
}

void convertir(StepPanelSurface& panel, const StepSpec& step)
{
    std::vector<StepItemRef> items;
    for (const StepItems& group : step._ouinon) {
        items.insert(items.end(), group.begin(), group.end());
    }
    std::vector<QCheckBox*> boxes;
    for (const std::vector<QCheckBox*>& group : panel.group_checkboxes()) {
        boxes.insert(boxes.end(), group.begin(), group.end());
    }
    if (items.size() != boxes.size()) {
        return;
    }
    QLayout* corps = _lignes_du_corps(panel.panel());
    auto* body = qobject_cast<QBoxLayout*>(corps);
    const OuiNon::Scale s = scale_of(panel);
    panel._ouinon.emplace();
    panel._ouverts.emplace();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const StepItem& item = *items[k];
        QCheckBox* cb = boxes[k];
        const std::optional<int> rang = corps != nullptr ? _rang_de_la_ligne(*corps, cb) : std::nullopt;
        auto* row = rang ? qobject_cast<QBoxLayout*>(corps->itemAt(*rang)->layout()) : nullptr;
        if (row == nullptr) {
            continue;
        }
        row->removeWidget(cb);
        cb->setParent(&panel.panel());
        cb->hide();
        if (item.ouvert) {
            QLineEdit* input = open_input(panel, item);
            row->insertWidget(0, input, 0, Qt::AlignTop);
            if (const std::optional<Bornage> bornage = borner(*input, item.longueur_max, s)) {
                row->addWidget(bornage->compteur, 0, Qt::AlignTop);
                if (body != nullptr) {
                    body->insertWidget(*rang + 1, bornage->note);
                } else {
                    row->addWidget(bornage->note);
                }
            }
            (*panel._ouverts)[item.cle] = input;
            continue;
        }
        auto* toggle = new OuiNon(s, panel.accent());
        row->insertWidget(0, toggle, 0, Qt::AlignTop);
        QLabel* aide = nullptr;
        if (!item.aide.empty() && body != nullptr) {
            aide = _encadre_aide(item.aide, s);
            body->insertWidget(*rang + 1, aide);
        }
        _brancher(*toggle, cb, aide, item.aide_si.value_or("non"));
        (*panel._ouinon)[item.cle] = toggle;
    }
    for (const StepItemRef& item : items) {
        if (!item->ouvert || !item->detaille) {
            continue;
        }
        const auto input = panel._ouverts->find(item->cle);
        const auto toggle = panel._ouinon->find(*item->detaille);
        if (input != panel._ouverts->end() && toggle != panel._ouinon->end() && input->second && toggle->second) {
            _lier_detail(*toggle->second, *input->second);
        }
    }
    _rendre_reinitialisable(panel);
}

std::map<QuestionKey, std::string> textes_ouverts(const StepPanelSurface& panel)
{
    std::map<QuestionKey, std::string> texts;
    if (panel._ouverts) {
        for (const auto& [key, input] : *panel._ouverts) {
            if (input) {
                texts[key] = input->text().toStdString();
            }
        }
    }
    return texts;
}

} // namespace velmora::ameli::ui

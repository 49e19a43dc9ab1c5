#include "entretien/ui/entretien_panel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "entretien/ui/champs_patient.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"
#include "entretien/ui/toggle.h"

// The interview panel's construction: the window, then the widget tree built once from the description.

namespace velmora::entretien {

namespace entretien_panel_detail {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// An information block's text: one line each, a bullet before every line that has text and none yet.
QString texte_bloc(const std::vector<std::string>& lignes)
{
    QStringList out;
    for (const std::string& line : lignes) {
        if (line.empty() || line.starts_with("• ")) {
            out << qs(line);
        } else {
            out << QStringLiteral("• ") + qs(line);
        }
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace entretien_panel_detail

EntretienPanel::EntretienPanel(InterviewSpec spec, const PanelArgs& args, PanelServices services, QWidget* parent)
    : InterviewPanel(parent),
      _spec(std::move(spec)),
      _s(detail::scale_or_ident(args.scale)),
      _ctx(args.context_provider),
      _on_completed(args.on_completed),
      _ref_provider(args.ref_provider),
      _services(completer(std::move(services)))
{
    configurer_fenetre(this, _s, W, H);
    _build();
    prefill();
}

void EntretienPanel::_build()
{
    using entretien_panel_detail::qs;
    const PanelPalette& pal = _spec.palette;
    const PanelCadre cadre = construire_cadre(this, _s, pal, CadreOptions{.title = qs(_spec.title)});
    QVBoxLayout* const body = cadre.body;

    titre_section(body, QStringLiteral("Informations patient"), pal, _s);
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft);
    form->setSpacing(_s(6));
    for (const SpecChamp& field : _spec.fields) {
        QLineEdit* const input = saisie(_s);
        if (field.key == "naissance") {
            configurer_champ_naissance(input);
        }
        _saisies.emplace_back(field.key, input);
        auto* label = new QLabel(libelle_champ(qs(field.key), qs(field.label)));
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, input);
    }
    body->addLayout(form);

    if (_spec.dynamic_banner) {
        _banner = new QLabel();
        _banner->setWordWrap(true);
        _banner->setTextFormat(Qt::RichText);
        _banner->hide();
        body->addWidget(_banner);
        if (QLineEdit* const watched = _saisie(_spec.dynamic_banner->watch_field)) {
            connect(watched, &QLineEdit::textChanged, this, [this] { garde("bandeau", [this] { _update_banner(); }); });
        }
    }

    if (_spec.scored) {
        const ScoredQuestionnaire& scored = *_spec.scored;
        titre_section(body, QStringLiteral("Questionnaire ") + qs(scored.label), pal, _s);
        _score_lbl = new QLabel();
        _score_lbl->setTextFormat(Qt::PlainText);
        _score_lbl->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;").arg(_s(14)));
        _alert_lbl = new QLabel(qs(scored.alert_full));
        _alert_lbl->setTextFormat(Qt::PlainText);
        _alert_lbl->setWordWrap(true);
        _alert_lbl->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:%2px;padding:%3px;"
                                                 "font-weight:700;font-size:%4px;")
                                      .arg(QLatin1String(pal.danger))
                                      .arg(_s(8))
                                      .arg(_s(8))
                                      .arg(_s(12)));
        _alert_lbl->hide();
        for (std::size_t i = 0; i < scored.questions.size(); ++i) {
            body->addWidget(libelle(QString::number(i + 1) + QStringLiteral(". ") + qs(scored.questions[i]), _s, 12,
                                    "#1e293b"));
            auto* toggle = new Toggle(_s);
            connect(toggle, &Toggle::changed, this, [this] { _update_score(); });
            _toggles.push_back(toggle);
            auto* row = new QHBoxLayout();
            row->addWidget(toggle);
            row->addStretch(1);
            body->addLayout(row);
        }
        body->addWidget(_score_lbl);
        body->addWidget(_alert_lbl);
    }

    for (const SpecGroupe& group : _spec.checklists) {
        titre_section(body, qs(group.titre), pal, _s);
        CheckGroup entry{.titre = group.titre, .items = group.lignes, .boxes = {}};
        for (const std::string& item : group.lignes) {
            auto* row = new QHBoxLayout();
            row->setSpacing(_s(8));
            QCheckBox* const box = case_a_cocher(_s, 18, pal.accent);
            row->addWidget(box, 0, Qt::AlignTop);
            row->addWidget(libelle(qs(item), _s, 12, "#1e293b"), 1);
            body->addLayout(row);
            entry.boxes.push_back(box);
        }
        _check_groups.push_back(std::move(entry));
    }

    for (const SpecGroupe& block : _spec.info_blocks) {
        titre_section(body, qs(block.titre), pal, _s);
        QLabel* const info = libelle(entretien_panel_detail::texte_bloc(block.lignes), _s, 11, "#475569");
        info->setStyleSheet(QStringLiteral("font-size:%1px;color:#475569;background:%2;border-radius:%3px;padding:%4px;")
                                .arg(_s(11))
                                .arg(QLatin1String(pal.bg))
                                .arg(_s(8))
                                .arg(_s(8)));
        body->addWidget(info);
    }

    titre_section(body, QStringLiteral("Synthèse de l'entretien"), pal, _s);
    for (const SpecChamp& zone : _spec.free_texts) {
        auto* label = new QLabel(qs(zone.label));
        label->setTextFormat(Qt::PlainText);
        body->addWidget(label);
        auto* box = new QPlainTextEdit();
        box->setFixedHeight(_s(56));
        box->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #cbd5e1;border-radius:%1px;}").arg(_s(6)));
        body->addWidget(box);
        _txt.emplace_back(zone.key, box);
    }
    if (!_spec.free_texts.empty()) {
        body->addWidget(mention_commentaire(_s).release());
    }

    QPushButton* const reset = bouton_secondaire(QStringLiteral("Réinitialiser"), _s);
    connect(reset, &QPushButton::clicked, this, [this] { garde("réinitialisation", [this] { _reset(); }); });
    cadre.footer->addWidget(reset);
    QPushButton* const generate = bouton_principal(QStringLiteral("Générer la fiche PDF"), pal.accent, _s);
    connect(generate, &QPushButton::clicked, this, [this] { garde("génération", [this] { _generate(); }); });
    cadre.footer->addWidget(generate, 1);

    _update_score();
    _update_banner();
}

} // namespace velmora::entretien

#include "entretien/ui/step_panel.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "entretien/ui/champs_patient.h"
#include "entretien/ui/panel_frame.h"
#include "ui/shell/field_arrows.h"

namespace velmora::entretien {

namespace {

QString step_q(const std::string& s) { return QString::fromStdString(s); }

QLabel* rich_label(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

StepPanel::StepPanel(std::string key, int num, StepSpec step, StepPanelArgs args, StepPanelServices services)
    : InterviewPanel(args.parent),
      _key(std::move(key)),
      _num(num),
      _step(std::move(step)),
      _cycle_provider(std::move(args.cycle_provider)),
      _reminders(std::move(args.reminder_lines)),
      _themes(std::move(args.themes)),
      _iv(interview_entry(_key)),
      _scale(detail::scale_or_ident(std::move(args.scale))),
      _ctx(args.context_provider ? std::move(args.context_provider)
                                 : ContextProvider([] { return nlohmann::ordered_json::object(); })),
      _ref_provider(std::move(args.ref_provider)),
      _on_completed(std::move(args.on_completed)),
      _pal(_iv.palette),
      _services(std::move(services))
{
    _t0 = _now();
    set_reset_entry([this] { _reset(); });
    configurer_fenetre(this, _scale, W, H);
    _build();
    _greffer_ameli();
    prefill();
    _prefill_derniers_champs();
    _update_banner();
    _update_billing();
    _recompute_act();
    _update_score();
    _update_fiche_externe();
}

double StepPanel::_now() const
{
    return _services.panel.clock ? _services.panel.clock->monotonic() : core::SystemClock().monotonic();
}

void StepPanel::_build()
{
    const Scale& s = _scale;
    const PanelCadre cadre = construire_cadre(
        this, s, _pal,
        CadreOptions{.title = step_q(_iv.title),
                     .title_size = 17,
                     .subtitle = step_q(_step.label),
                     .subtitle_colour = QStringLiteral("rgba(255,255,255,0.9)"),
                     .body_margins = QMargins(16, 12, 22, 12)});
    _scroll = findChild<QScrollArea*>();
    QVBoxLayout* body = cadre.body;
    QWidget* host = body->parentWidget();

    if (!_reminders.empty()) {
        QStringList lines;
        for (const std::string& line : _reminders) {
            lines << step_q(line).toHtmlEscaped();
        }
        QLabel* recall = rich_label(host);
        recall->setText(QString::fromUtf8("<b>🔁 Rappel de l'évaluation (entretien 1)</b><br>À l'évaluation, le patient "
                                          "ne maîtrisait pas :<br>• ")
                        + lines.join(QStringLiteral("<br>• ")) + QString::fromUtf8("<br><i>Où en est-il aujourd'hui ?</i>"));
        recall->setStyleSheet(QStringLiteral("QLabel{color:#92400e;background:#fef3c7;border:1px solid #f59e0b;"
                                             "border-radius:%1px;padding:%2px;font-size:%3px;}")
                                  .arg(s(8))
                                  .arg(s(9))
                                  .arg(s(12)));
        body->addWidget(recall);
    }

    titre_section(body, QStringLiteral("Informations patient"), _pal, s);
    auto* form = new QFormLayout();
    form->setSpacing(s(6));
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QString field_style = QStringLiteral("border:1px solid #cbd5e1;border-radius:%1px;padding:%2px;").arg(s(6)).arg(s(5));
    const std::vector<std::string> choices
        = _services.fiches != nullptr || !_iv.molecule_choices_from_fiches
        ? (_services.fiches != nullptr ? _iv.choices(*_services.fiches) : _iv.molecule_choices)
        : std::vector<std::string>{};
    for (const auto& [field_key, label] : _iv.fields) {
        auto* row_label = new QLabel(libelle_champ(step_q(field_key), step_q(label)), host);
        row_label->setTextFormat(Qt::PlainText);
        row_label->setWordWrap(true);
        QLineEdit* edit = nullptr;
        QWidget* widget = nullptr;
        if (field_key == "molecule" && !choices.empty()) {
            auto* combo = new QComboBox(host);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItem(QString());
            for (const std::string& choice : choices) {
                combo->addItem(step_q(choice));
            }
            combo->setMaxVisibleItems(14);
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(16);
            combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            combo->view()->setMinimumWidth(s(380));
            combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            combo->completer()->setFilterMode(Qt::MatchContains);
            combo->setStyleSheet(QStringLiteral("QComboBox{%1}").arg(field_style)
                                 + velmora::ui::drop_down_arrow_rules(s(22)));
            combo->setCurrentIndex(0);
            edit = combo->lineEdit();
            widget = combo;
        } else {
            edit = new QLineEdit(host);
            edit->setStyleSheet(QStringLiteral("QLineEdit{%1}").arg(field_style));
            widget = edit;
        }
        if (field_key == "naissance") {
            configurer_champ_naissance(edit);
        }
        _field_edits.emplace_back(field_key, edit);
        form->addRow(row_label, widget);
    }
    body->addLayout(form);

    _billing_lbl = rich_label(host);
    body->addWidget(_billing_lbl);
    if (_iv.billing.field) {
        if (QLineEdit* watched = field(*_iv.billing.field)) {
            connect(watched, &QLineEdit::textChanged, this, [this] { _update_billing(); });
        }
    }
    if (_iv.fiche_externe) {
        if (QLineEdit* watched = field(_iv.fiche_externe->field)) {
            _btn_fiche = new QPushButton(step_q(_iv.fiche_externe->libelle), this);
            connect(watched, &QLineEdit::textChanged, this, [this] { _update_fiche_externe(); });
        }
    }
    if (_iv.banner) {
        _banner = rich_label(host);
        _banner->hide();
        body->addWidget(_banner);
        if (QLineEdit* watched = field(_iv.banner->field)) {
            connect(watched, &QLineEdit::textChanged, this, [this] { _update_banner(); });
        }
    }

    const QString question_style = QStringLiteral("font-size:%1px;color:#1e293b;").arg(s(12));
    if (_step.act) {
        titre_section(body, QString::fromUtf8("Test de contrôle de l'asthme (ACT)"), _pal, s);
        for (std::size_t i = 0; i < ACT_Q.size(); ++i) {
            auto* question = new QLabel(QString::number(i + 1) + QStringLiteral(". ")
                                            + QString::fromUtf8(ACT_Q[i].question.data(), ACT_Q[i].question.size()),
                                        host);
            question->setTextFormat(Qt::PlainText);
            question->setWordWrap(true);
            question->setStyleSheet(question_style);
            body->addWidget(question);
            auto* hint = new QLabel(QStringLiteral("1 = ") + QString::fromUtf8(ACT_Q[i].one.data(), ACT_Q[i].one.size())
                                        + QString::fromUtf8("   ·   5 = ")
                                        + QString::fromUtf8(ACT_Q[i].five.data(), ACT_Q[i].five.size()),
                                    host);
            hint->setTextFormat(Qt::PlainText);
            hint->setStyleSheet(QStringLiteral("font-size:%1px;color:#94a3b8;").arg(s(10)));
            body->addWidget(hint);
            std::vector<SegSelect::Option> options;
            for (int v = 1; v <= 5; ++v) {
                options.emplace_back(std::to_string(v), QString::number(v));
            }
            auto* selector = new SegSelect(options, s, _pal, 5, host);
            connect(selector, &SegSelect::changed, this, [this] { _recompute_act(); });
            _act.push_back(selector);
            body->addWidget(selector);
        }
        _act_lbl = rich_label(host);
        body->addWidget(_act_lbl);
    }
    if (_step.device) {
        titre_section(body, QStringLiteral("Dispositif prescrit"), _pal, s);
        std::vector<SegSelect::Option> options;
        for (const auto& [device_key, label] : ASTHME_DEVICE) {
            options.emplace_back(std::string(device_key), QString::fromUtf8(label.data(), label.size()));
        }
        _device = new SegSelect(options, s, _pal, 2, host);
        connect(_device, &SegSelect::changed, this, [this] { _recompute_act(); });
        body->addWidget(_device);
        _dev_banner = rich_label(host);
        body->addWidget(_dev_banner);
    }
    for (const QuestionGroup& group : _step.groups) {
        titre_section(body, step_q(group.title), _pal, s);
        Group built{group.title, group.items, {}};
        for (const std::string& item : group.items) {
            auto* row = new QHBoxLayout();
            row->setSpacing(s(8));
            QCheckBox* box = _mk_checkbox(s, _pal);
            row->addWidget(box, 0, Qt::AlignTop);
            auto* text = new QLabel(step_q(item), host);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setStyleSheet(question_style);
            row->addWidget(text, 1);
            body->addLayout(row);
            built.boxes.push_back(box);
        }
        _groups.push_back(std::move(built));
        for (const ExplainBlock& block : group.explains) {
            body->addWidget(_explain_box(_pal, s, block.title, block.lines));
        }
    }
    if (_step.girerd) {
        titre_section(body, QString::fromUtf8("Observance — questionnaire de Girerd"), _pal, s);
        _score_lbl = new QLabel(host);
        _score_lbl->setTextFormat(Qt::PlainText);
        _score_lbl->setWordWrap(true);
        _score_lbl->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:800;").arg(s(14)));
        _alert_lbl = new QLabel(QString::fromUtf8(GIRERD_ALERT.data(), GIRERD_ALERT.size()), host);
        _alert_lbl->setTextFormat(Qt::PlainText);
        _alert_lbl->setWordWrap(true);
        _alert_lbl->setStyleSheet(QStringLiteral("color:white;background:%1;border-radius:%2px;padding:%3px;font-weight:700;"
                                                 "font-size:%4px;")
                                      .arg(QString::fromUtf8(_pal.danger))
                                      .arg(s(8))
                                      .arg(s(8))
                                      .arg(s(12)));
        _alert_lbl->hide();
        for (std::size_t i = 0; i < GIRERD_Q.size(); ++i) {
            auto* question = new QLabel(QString::number(i + 1) + QStringLiteral(". ")
                                            + QString::fromUtf8(GIRERD_Q[i].data(), GIRERD_Q[i].size()),
                                        host);
            question->setTextFormat(Qt::PlainText);
            question->setWordWrap(true);
            question->setStyleSheet(question_style);
            body->addWidget(question);
            auto* toggle = new Toggle(s, host);
            connect(toggle, &Toggle::changed, this, [this] { _update_score(); });
            _toggles.push_back(toggle);
            auto* row = new QHBoxLayout();
            row->addWidget(toggle);
            row->addStretch();
            body->addLayout(row);
        }
        body->addWidget(_score_lbl);
        body->addWidget(_alert_lbl);
    }
    titre_section(body, QString::fromUtf8("Synthèse de l'entretien"), _pal, s);
    for (const auto& [text_key, label] : _iv.free_texts) {
        auto* zone_label = new QLabel(step_q(label), host);
        zone_label->setTextFormat(Qt::PlainText);
        body->addWidget(zone_label);
        auto* box = new QPlainTextEdit(host);
        box->setFixedHeight(s(52));
        box->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #cbd5e1;border-radius:%1px;}").arg(s(6)));
        _txt.emplace_back(text_key, box);
        body->addWidget(box);
        auto* coupe = new QLabel(host);
        coupe->setTextFormat(Qt::PlainText);
        coupe->setWordWrap(true);
        coupe->setStyleSheet(QStringLiteral("color:#b45309;font-weight:600;"));
        coupe->hide();
        _coupes.emplace_back(text_key, coupe);
        body->addWidget(coupe);
        connect(box, &QPlainTextEdit::textChanged, this, [this] { _update_coupes(); });
    }
    if (!_iv.free_texts.empty()) {
        body->addWidget(mention_commentaire(s).release());
    }

    auto* reset_button = new QPushButton(QString::fromUtf8("Réinitialiser"), this);
    reset_button->setStyleSheet(QStringLiteral("QPushButton{background:#e2e8f0;color:#334155;border:none;border-radius:%1px;"
                                               "padding:%2px;font-weight:700;}")
                                    .arg(s(8))
                                    .arg(s(8)));
    connect(reset_button, &QPushButton::clicked, this, [this] { reset(); });
    cadre.footer->addWidget(reset_button);
    if (_btn_fiche != nullptr) {
        _btn_fiche->setStyleSheet(QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;border-radius:%3px;"
                                                 "padding:%4px;font-weight:700;}QPushButton:disabled{color:#94a3b8;"
                                                 "border-color:#cbd5e1;background:#f8fafc;}")
                                      .arg(QString::fromUtf8(_pal.dark), QString::fromUtf8(_pal.accent))
                                      .arg(s(8))
                                      .arg(s(8)));
        connect(_btn_fiche, &QPushButton::clicked, this, [this] { _ouvrir_fiche_externe(); });
        cadre.footer->addWidget(_btn_fiche);
    }
    auto* generate = new QPushButton(QStringLiteral("Générer la fiche PDF"), this);
    generate->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;"
                                           "padding:%3px;font-weight:800;}")
                                .arg(QString::fromUtf8(_pal.accent))
                                .arg(s(8))
                                .arg(s(8)));
    connect(generate, &QPushButton::clicked, this, [this] { _generate(); });
    cadre.footer->addWidget(generate, 1);
}

QLineEdit* StepPanel::field(const std::string& key) const
{
    for (const auto& [field_key, edit] : _field_edits) {
        if (field_key == key) {
            return edit;
        }
    }
    return nullptr;
}

QLabel* StepPanel::cut_warning(const std::string& key) const
{
    for (const auto& [text_key, label] : _coupes) {
        if (text_key == key) {
            return label;
        }
    }
    return nullptr;
}

QPlainTextEdit* StepPanel::free_text(const std::string& key) const
{
    for (const auto& [text_key, box] : _txt) {
        if (text_key == key) {
            return box;
        }
    }
    return nullptr;
}

std::optional<SaisiesPanneau> StepPanel::_fields() const
{
    SaisiesPanneau fields;
    for (const auto& [field_key, edit] : _field_edits) {
        fields.emplace(field_key, edit);
    }
    return fields;
}

SaisiesPanneau StepPanel::_complements() const
{
    SaisiesPanneau inputs;
    if (StepPanelSurface::_complements) {
        for (const auto& [cle, input] : *StepPanelSurface::_complements) {
            if (input) {
                inputs.emplace(cle, input.data());
            }
        }
    }
    return inputs;
}

std::vector<std::vector<QCheckBox*>> StepPanel::group_checkboxes() const
{
    std::vector<std::vector<QCheckBox*>> boxes;
    for (const Group& group : _groups) {
        boxes.push_back(group.boxes);
    }
    return boxes;
}

void StepPanel::closeEvent(QCloseEvent* event)
{
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

} // namespace velmora::entretien

#include "entretien/ui/panneau_depistage.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

#include "core/unicode_text.h"
#include "entretien/scale.h"
#include "entretien/ui/champs_patient.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/panel_frame.h"
#include "entretien/ui/panel_support.h"

namespace velmora::entretien {

PanneauDepistage::PanneauDepistage(const PanelArgs& args, PanelServices services, std::filesystem::path out_dir,
                                   int largeur, int hauteur, QWidget* parent)
    : InterviewPanel(parent), _s(detail::scale_or_ident(args.scale)), _ctx(args.context_provider),
      _on_completed(args.on_completed), _ref_provider(args.ref_provider), _out_dir(std::move(out_dir)),
      _services(completer(std::move(services)))
{
    configurer_fenetre(this, _s, largeur, hauteur);
}

void PanneauDepistage::show_next_to(QWidget* handle)
{
    detail::_place_next_to(this, handle, _s);
}

std::optional<SaisiesPanneau> PanneauDepistage::_fields() const
{
    SaisiesPanneau fields;
    for (const auto& [key, input] : _saisies) {
        fields.emplace(key, input);
    }
    return fields;
}

void PanneauDepistage::closeEvent(QCloseEvent* event)
{
    _closed_at = _services.clock->wall();
    Q_EMIT closed();
    InterviewPanel::closeEvent(event);
}

QFormLayout* PanneauDepistage::_formulaire(std::span<const Champ> champs, int espacement, int marge)
{
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft);
    form->setSpacing(_s(espacement));
    for (const Champ& field : champs) {
        QLineEdit* const input = saisie(_s, marge);
        if (field.key == "naissance") {
            configurer_champ_naissance(input);
        }
        _saisies.emplace_back(field.key, input);
        auto* label = new QLabel(libelle_champ(core::qstring(field.key), core::qstring(field.label)));
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, input);
    }
    return form;
}

QLineEdit* PanneauDepistage::_saisie(std::string_view key) const
{
    for (const auto& [field_key, input] : _saisies) {
        if (field_key == key) {
            return input;
        }
    }
    return nullptr;
}

nlohmann::ordered_json PanneauDepistage::_champs_remplis(std::span<const Champ> champs, const ChampsFiche& fiche)
{
    nlohmann::ordered_json remplis = nlohmann::ordered_json::object();
    for (const Champ& field : champs) {
        if (const std::string& text = champ(fiche, field.key); !text.empty()) {
            remplis[std::string(field.key)] = text;
        }
    }
    return remplis;
}

void PanneauDepistage::_encart_conseils(QVBoxLayout* body, std::span<const std::string_view> lignes,
                                        const PanelPalette& palette)
{
    QStringList advice;
    for (const std::string_view line : lignes) {
        advice << core::qstring(line);
    }
    QLabel* const info = libelle(QStringLiteral("• ") + advice.join(QStringLiteral("\n• ")), _s, 11, "#475569");
    info->setStyleSheet(QStringLiteral("font-size:%1px;color:#475569;background:%2;border-radius:%3px;padding:%4px;")
                            .arg(_s(11))
                            .arg(QLatin1String(palette.bg))
                            .arg(_s(8))
                            .arg(_s(8)));
    body->addWidget(info);
}

void PanneauDepistage::_boutons_fiche(QHBoxLayout* footer, const PanelPalette& palette,
                                      std::function<void()> reinitialiser, std::function<void()> generer)
{
    QPushButton* const reset = bouton_secondaire(QStringLiteral("Réinitialiser"), _s);
    connect(reset, &QPushButton::clicked, this,
            [action = std::move(reinitialiser)] { garde("réinitialisation", action); });
    footer->addWidget(reset);
    QPushButton* const generate = bouton_principal(QStringLiteral("Générer la fiche PDF"), palette.accent, _s);
    connect(generate, &QPushButton::clicked, this, [action = std::move(generer)] { garde("génération", action); });
    footer->addWidget(generate, 1);
}

} // namespace velmora::entretien

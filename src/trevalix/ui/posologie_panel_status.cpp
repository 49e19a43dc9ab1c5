// The panel's displays recomputed from its rows (title, banner, footer, name warning) and its print requests.

#include <algorithm>

#include "trevalix/ui/posologie_banner.h"
#include "trevalix/ui/posologie_panel.h"
#include "ui/shell/plain_label.h"

namespace velmora::trevalix::ui {

void PosologiePanel::set_title_count(int n)
{
    title_->setText(title_html(n, s_));
}

void PosologiePanel::refresh_bandeau()
{
    std::vector<BannerLine> lines;
    lines.reserve(rows_.size());
    for (const PosologieLineRow* const each : rows_) {
        lines.push_back({each->source(), each->posologie()});
    }
    const QString text = banner_for_lines(mode_, lecture_, lines);
    bandeau_->setText(text);
    bandeau_->setVisible(!text.isEmpty());
}

void PosologiePanel::refresh_footer()
{
    const auto printable = static_cast<int>(
        std::count_if(rows_.begin(), rows_.end(), [](const PosologieLineRow* r) { return r->printable(); }));
    btn_all_->setText(tout_imprimer_text(printable));
    btn_all_->setEnabled(printable > 0 && printer_ok_);
    for (PosologieLineRow* const each : rows_) {
        each->btn_print()->setEnabled(each->printable() && printer_ok_);
    }
    set_title_count(row_count());
    refresh_bandeau();
}

bool PosologiePanel::nom_discordant() const
{
    const auto [nom, prenom] = identity();
    return ui::nom_discordant(patients_ordo_, nom, prenom);
}

void PosologiePanel::refresh_nom()
{
    if (alerte_nom_ == nullptr) {
        return;
    }
    const bool discordant = nom_discordant();
    alerte_nom_->setText(discordant ? QStringLiteral("⚠") : QString());
    // The names were read off the prescription: the tooltip shows them as they are, never as markup.
    alerte_nom_->setToolTip(discordant ? velmora::ui::plain_tooltip(name_warning_tooltip(patients_ordo_)) : QString());
    alerte_nom_->setVisible(discordant);
}

void PosologiePanel::on_identity_edited()
{
    identity_edited_ = true;
    refresh_nom();
}

void PosologiePanel::compter_doutes(const std::vector<PosologieLineRow*>& printed)
{
    const bool doubtful =
        std::any_of(printed.begin(), printed.end(), [](const PosologieLineRow* r) { return r->a_relire(); });
    for (const QString& name : print_warning_events(doubtful, nom_discordant())) {
        Q_EMIT evenement(name);
    }
}

nlohmann::ordered_json PosologiePanel::spec_for(const PosologieLineRow& line) const
{
    const auto [nom, prenom] = identity();
    nlohmann::ordered_json spec;
    spec["key"] = line.key().toStdString();
    spec["cip"] = line.cip().toStdString();
    spec["source"] = line.source().toStdString();
    spec["medicament"] = line.medicament().toStdString();
    spec["posologie"] = line.posologie().toStdString();
    spec["patient"] = (nom + QLatin1Char(' ') + prenom).trimmed().toStdString();
    spec["edited"] = line.edited() || identity_edited_;
    spec["edited_poso"] = line.edited_poso();
    return spec;
}

void PosologiePanel::on_row_print(PosologieLineRow* line)
{
    if (!line->printable()) {
        return;
    }
    compter_doutes({line});
    Q_EMIT printRequested(spec_for(*line));
}

void PosologiePanel::on_print_all()
{
    std::vector<PosologieLineRow*> printable;
    std::copy_if(rows_.begin(), rows_.end(), std::back_inserter(printable),
                 [](const PosologieLineRow* r) { return r->printable(); });
    if (printable.empty()) {
        return;
    }
    compter_doutes(printable);
    std::vector<nlohmann::ordered_json> specs;
    specs.reserve(printable.size());
    for (const PosologieLineRow* const each : printable) {
        specs.push_back(spec_for(*each));
    }
    Q_EMIT printAllRequested(specs);
}

} // namespace velmora::trevalix::ui

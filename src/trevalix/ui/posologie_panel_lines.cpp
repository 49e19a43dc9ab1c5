// The panel's rows against the sale: reconciliation with each view, removal, the folded list of basket boxes,
// lines added by hand and the order of the list.

#include <algorithm>

#include <QHBoxLayout>

#include "core/values.h"
#include "trevalix/posologie_view_check.h"
#include "trevalix/ui/line_order.h"
#include "trevalix/ui/posologie_panel.h"
#include "ui/shell/plain_label.h"

namespace velmora::trevalix::ui {

namespace {

// A key or code of the view as text: texts as they are, other values as written.
QString value_text(const nlohmann::json& value)
{
    if (value.is_null()) {
        return {};
    }
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

const nlohmann::json& field(const nlohmann::json& record, const char* key)
{
    static const nlohmann::json none;
    if (!record.is_object()) {
        return none;
    }
    const auto found = record.find(key);
    return found == record.end() ? none : *found;
}

// A list field of the view; anything falsy reads as no entry.
nlohmann::json entries(const nlohmann::json& vue, const char* key)
{
    const nlohmann::json& value = field(vue, key);
    return value.is_array() ? value : nlohmann::json::array();
}

} // namespace

void PosologiePanel::set_vue(const nlohmann::json& vue)
{
    check_posologie_view(vue);

    nlohmann::json lignes = nlohmann::json::array();
    for (const nlohmann::json& line : entries(vue, "lignes")) {
        const QString key = line_text(line, "key");
        if (key.isEmpty() || !retirees_.contains(key)) {
            lignes.push_back(line);
        }
    }
    const QString view_mode = line_text(vue, "mode");
    const QString mode = view_mode.isEmpty() ? mode_ : view_mode;
    const bool bascule =
        mode == SOURCE_ORDONNANCE && mode_ != SOURCE_ORDONNANCE &&
        std::any_of(rows_.begin(), rows_.end(), [](const PosologieLineRow* r) { return r->source() == SOURCE_PANIER; });

    for (const nlohmann::json& line : lignes) {
        PosologieLineRow* const found = row(line_text(line, "key"));
        const nlohmann::json& absorbe = field(line, "absorbe");
        if (found == nullptr && absorbe.is_array() && !absorbe.empty()) {
            std::set<QString> codes;
            for (const nlohmann::json& code : absorbe) {
                codes.insert(value_text(code));
            }
            const auto taken = std::find_if(rows_.begin(), rows_.end(), [&codes](const PosologieLineRow* r) {
                return r->source() == SOURCE_PANIER && codes.contains(r->key());
            });
            if (taken != rows_.end()) {
                (*taken)->promouvoir(line);
                Q_EMIT evenement(QStringLiteral("poso_fusion"));
                continue;
            }
        }
        if (found != nullptr) {
            found->update_from(line);
        } else {
            append_row(line);
        }
    }

    if (mode == SOURCE_ORDONNANCE) {
        std::set<QString> servies;
        for (const nlohmann::json& line : lignes) {
            servies.insert(line_text(line, "key"));
        }
        const std::vector<PosologieLineRow*> snapshot = rows_;
        for (PosologieLineRow* const each : snapshot) {
            if (each->source() == SOURCE_PANIER && !servies.contains(each->key()) && !each->travaillee()) {
                remove_row(each);
            }
        }
    }
    if (bascule) {
        Q_EMIT evenement(QStringLiteral("poso_bascule_ordo"));
    }
    mode_ = mode;

    std::set<QString> presentes;
    for (const PosologieLineRow* const each : rows_) {
        if (!each->key().isEmpty()) {
            presentes.insert(each->key());
        }
    }
    boites_ = nlohmann::json::array();
    for (const nlohmann::json& box : entries(vue, "boites")) {
        const QString key = line_text(box, "key");
        if (!key.isEmpty() && !presentes.contains(key)) {
            boites_.push_back(box);
        }
    }
    lecture_ = core::truthy(field(vue, "lecture_en_cours"));
    patients_ordo_ = nlohmann::json::array();
    for (const nlohmann::json& patient : entries(vue, "patients_ordonnance")) {
        if (patient.is_object()) {
            patients_ordo_.push_back(patient);
        }
    }

    const auto [nom, prenom] = identity();
    if (patients_ordo_.size() == 1 && nom.isEmpty() && prenom.isEmpty() && !identity_edited_) {
        nom_->setText(line_text(patients_ordo_[0], "nom"));
        prenom_->setText(line_text(patients_ordo_[0], "prenom"));
    }
    refresh_nom();
    QStringList ordre;
    for (const nlohmann::json& line : lignes) {
        ordre << line_text(line, "key");
    }
    reordonner(ordre);
    refresh_boites();
    refresh_footer();
}

void PosologiePanel::set_lines(const nlohmann::json& lines)
{
    const nlohmann::json list = lines.is_array() ? lines : nlohmann::json::array();
    QString mode = mode_;
    if (std::any_of(list.begin(), list.end(),
                    [](const nlohmann::json& line) { return line_text(line, "source") == SOURCE_ORDONNANCE; })) {
        mode = SOURCE_ORDONNANCE;
    } else if (!list.empty()) {
        mode = SOURCE_PANIER;
    }
    set_vue({{"mode", mode.toStdString()},
             {"lignes", list},
             {"boites", nlohmann::json::array()},
             {"lecture_en_cours", false}});
}

void PosologiePanel::clear()
{
    const std::vector<PosologieLineRow*> snapshot = rows_;
    for (PosologieLineRow* const each : snapshot) {
        remove_row(each);
    }
    nom_->clear();
    prenom_->clear();
    identity_edited_ = false;
    mode_ = MODE_VIDE;
    boites_ = nlohmann::json::array();
    lecture_ = false;
    retirees_.clear();
    patients_ordo_ = nlohmann::json::array();
    refresh_nom();
    sep_hors_->hide();
    btn_boites_->setChecked(false);
    refresh_boites();
    refresh_footer();
}

PosologieLineRow* PosologiePanel::append_row(const nlohmann::json& line)
{
    auto* const added = new PosologieLineRow(line, s_, pal_, capacity_);
    added->set_patient_getter([this] {
        const auto [nom, prenom] = identity();
        return (nom + QLatin1Char(' ') + prenom).trimmed();
    });
    added->set_plan_provider(plan_provider_);
    added->update_counter();
    connect(added, &PosologieLineRow::printRequested, this, &PosologiePanel::on_row_print);
    connect(added, &PosologieLineRow::removeRequested, this, &PosologiePanel::on_remove_requested);
    connect(added, &PosologieLineRow::changed, this, &PosologiePanel::refresh_footer);
    rows_lay_->insertWidget(rows_lay_->count() - 1, added);
    rows_.push_back(added);
    empty_->hide();
    return added;
}

PosologieLineRow* PosologiePanel::row(const QString& key) const
{
    if (key.isEmpty()) {
        return nullptr;
    }
    const auto found = std::find_if(rows_.begin(), rows_.end(), [&key](const PosologieLineRow* r) { return r->key() == key; });
    return found == rows_.end() ? nullptr : *found;
}

void PosologiePanel::on_remove_requested(PosologieLineRow* removed)
{
    if (!removed->key().isEmpty()) {
        retirees_.insert(removed->key());
    }
    remove_row(removed);
}

void PosologiePanel::remove_row(PosologieLineRow* removed)
{
    std::erase(rows_, removed);
    rows_lay_->removeWidget(removed);
    removed->hide();
    removed->deleteLater();
    empty_->setVisible(rows_.empty());
    refresh_footer();
}

nlohmann::json PosologiePanel::boites() const
{
    return boites_;
}

PosologieLineRow* PosologiePanel::ajouter_boite(const QString& key)
{
    const nlohmann::json box = first_box(boites_, key);
    if (box.is_null()) {
        return nullptr;
    }
    retirees_.erase(key);
    PosologieLineRow* const added = append_row(line_from_box(box, key));
    boites_ = boxes_without(boites_, key);
    QStringList ordre;
    for (const PosologieLineRow* const each : rows_) {
        if (each->source() == SOURCE_ORDONNANCE) {
            ordre << each->key();
        }
    }
    reordonner(ordre);
    refresh_boites();
    refresh_footer();
    added->poso()->setFocus();
    Q_EMIT evenement(QStringLiteral("poso_boite_ajoutee"));
    return added;
}

PosologieLineRow* PosologiePanel::add_manual_line()
{
    PosologieLineRow* const added = append_row(manual_line());
    added->med()->setFocus();
    refresh_footer();
    return added;
}

void PosologiePanel::reordonner(const QStringList& ordre)
{
    std::vector<RowPlace> places;
    places.reserve(rows_.size());
    for (const PosologieLineRow* const each : rows_) {
        places.push_back({each->key(), each->source()});
    }
    const OrderedLines placed = ui::reordonner(places, ordre, mode_);
    for (PosologieLineRow* const each : rows_) {
        rows_lay_->removeWidget(each);
    }
    rows_lay_->removeWidget(sep_hors_);
    std::vector<PosologieLineRow*> ordered;
    ordered.reserve(rows_.size());
    int position = 1;
    for (std::size_t i = 0; i < placed.order.size(); ++i) {
        if (placed.separator_at && *placed.separator_at == i) {
            rows_lay_->insertWidget(position++, sep_hors_);
        }
        PosologieLineRow* const each = rows_[placed.order[i]];
        rows_lay_->insertWidget(position++, each);
        ordered.push_back(each);
    }
    sep_hors_->setVisible(placed.separator_at.has_value());
    rows_ = std::move(ordered);
}

void PosologiePanel::on_boites_toggled(bool ouvert)
{
    boites_scroll_->setVisible(ouvert && !boites_.empty());
    refresh_boites();
}

void PosologiePanel::refresh_boites()
{
    while (QLayoutItem* const item = boites_lay_->takeAt(0)) {
        if (QWidget* const widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::size_t n = boites_.size();
    boites_frame_->setVisible(n > 0);
    if (n == 0) {
        btn_boites_->setChecked(false);
        boites_scroll_->hide();
        return;
    }
    const bool open = btn_boites_->isChecked();
    btn_boites_->setText(boites_toggle_text(n, open));
    boites_scroll_->setFixedHeight(static_cast<int>(std::min(VISIBLE_BOX_ROWS, n)) * s_(26));
    boites_scroll_->setVisible(open);
    for (const nlohmann::json& box : boites_) {
        auto* const line = new QWidget;
        auto* const lay = new QHBoxLayout(line);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(s_(6));
        // A box's name and label come off the basket and the prescription: plain text, in the row and its tooltip.
        auto* const name = velmora::ui::card_value_label(
            box_row_text(box), velmora::ui::CARD_VALUE_MAX_BYTES,
            style_sheet(QStringLiteral("font-size:[11]px;color:[text];"), s_, pal_), false, line);
        name->setToolTip(velmora::ui::plain_tooltip(line_text(box, "label")));
        lay->addWidget(name, 1);
        auto* const add = new QToolButton(line);
        add->setText(QStringLiteral("+ Ajouter"));
        add->setToolTip(QStringLiteral("Ajouter cette boîte comme ligne à compléter"));
        add->setCursor(Qt::PointingHandCursor);
        add->setFocusPolicy(Qt::NoFocus);
        add->setStyleSheet(style_sheet(QStringLiteral("QToolButton{border:1px solid [accent];border-radius:[6]px;"
                                                      "color:[accent2];font-size:[10]px;padding:[1]px [6]px;"
                                                      "background:white;}QToolButton:hover{background:[bg];}"),
                                       s_, pal_));
        const QString key = line_text(box, "key");
        connect(add, &QToolButton::clicked, this, [this, key] { ajouter_boite(key); });
        lay->addWidget(add, 0);
        boites_lay_->addWidget(line);
    }
}

} // namespace velmora::trevalix::ui

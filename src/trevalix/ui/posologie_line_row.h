#pragma once

// One medicine line of the POSOLOGIE panel: the medicine and the posology, both editable, the label counter, the
// sign of a doubtful reading and the buttons "Abréger", "Retirer" and "Imprimer". A refresh from the sale never
// overwrites what the pharmacist typed; a line worked on (edited, printed or kept) says so through `travaillee`.

#include <functional>
#include <variant>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

// Posology characters per label for (medicine, patient); may throw.
using CapacityFunction = std::function<int(const QString& medicament, const QString& patient)>;
// A fixed capacity, a capacity per medicine and patient, or none.
using LineCapacity = std::variant<std::monostate, int, CapacityFunction>;
// The label plan map (tier, pages, posologie, fits, capacity) for (medicine, patient, posology); may throw.
using PlanProvider =
    std::function<nlohmann::json(const QString& medicament, const QString& patient, const QString& posologie)>;
using PatientGetter = std::function<QString()>;

class PosologieLineRow final : public QFrame {
    Q_OBJECT

public:
    PosologieLineRow(const nlohmann::json& line, ScaleFunction scale, PosologiePalette palette,
                     LineCapacity capacity = {}, QWidget* parent = nullptr);

    QString medicament() const;
    QString posologie() const;
    bool printable() const;
    bool edited() const { return edited_med_ || edited_poso_; }
    bool edited_poso() const { return edited_poso_; }
    bool a_relire() const;
    void confirmer_lecture();
    QString posologie_lue() const;
    QString doute() const;
    bool travaillee() const { return edited() || printed_ || garde_; }
    bool printed() const { return printed_; }

    const QString& key() const { return key_; }
    const QString& source() const { return source_; }
    const QString& cip() const { return cip_; }
    bool garde() const { return garde_; }
    const QString& a_verifier() const { return a_verifier_; }

    void set_capacity(LineCapacity capacity);
    void set_plan_provider(PlanProvider provider);
    void set_patient_getter(PatientGetter getter) { patient_getter_ = std::move(getter); }
    // The label capacity now, at least 0; a failing or unusable capacity gives 0.
    int capacity_now() const;
    // The last plan asked for the counter (null before any, or after a failing provider).
    const nlohmann::json& last_plan() const { return last_plan_; }

    void update_from(const nlohmann::json& line);
    void promouvoir(const nlohmann::json& line);
    void mark_printed(bool ok);
    void apply_abbreviation();
    void update_counter();
    void restyle_print();

    QLineEdit* med() const { return med_; }
    QPlainTextEdit* poso() const { return poso_; }
    QLabel* badge() const { return badge_; }
    QLabel* alerte() const { return alerte_; }
    QLabel* counter() const { return counter_; }
    QToolButton* btn_abbrev() const { return btn_abbrev_; }
    QToolButton* btn_remove() const { return btn_remove_; }
    QPushButton* btn_print() const { return btn_print_; }

    static constexpr int PRINT_RESULT_MS = 3000;

Q_SIGNALS:
    void printRequested(velmora::trevalix::ui::PosologieLineRow* row);
    void removeRequested(velmora::trevalix::ui::PosologieLineRow* row);
    void changed();

private:
    void build();
    void refresh_alerte();
    void on_med_edited();
    void on_poso_changed();
    QString patient() const;

    const ScaleFunction s_;
    const PosologiePalette pal_;
    QString key_;
    QString source_;
    QString cip_;
    const bool garde_;
    bool printed_ = false;
    LineCapacity capacity_;
    PatientGetter patient_getter_;
    PlanProvider plan_provider_;
    nlohmann::json last_plan_;
    bool edited_med_ = false;
    bool edited_poso_ = false;
    QString a_verifier_;
    QString poso_lue_;
    bool relue_ = false;

    QLineEdit* med_ = nullptr;
    QLabel* badge_ = nullptr;
    QPlainTextEdit* poso_ = nullptr;
    QLabel* alerte_ = nullptr;
    QLabel* counter_ = nullptr;
    QToolButton* btn_abbrev_ = nullptr;
    QToolButton* btn_remove_ = nullptr;
    QPushButton* btn_print_ = nullptr;
};

// A field of a sale-view record as text: empty when missing or null, numbers and flags as written.
QString line_text(const nlohmann::json& line, const char* key);

} // namespace velmora::trevalix::ui

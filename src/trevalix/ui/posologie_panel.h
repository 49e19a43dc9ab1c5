#pragma once

// The POSOLOGIE panel: a frameless card docked left of the tab that holds the patient's name and first name, one
// row per medicine line of the sale (prescription lines in the order served, then basket boxes, then lines typed
// by hand), the folded list of basket boxes that no line covers, a status banner, the label printer's state and
// "Tout imprimer". It reconciles its rows with each sale view without losing what the pharmacist typed, printed
// or removed, and never prints itself: it asks through its signals. GUI thread only.

#include <set>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "trevalix/ui/posologie_line_row.h"
#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

class PosologiePanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int W = 400;
    static constexpr int H = 500;

    explicit PosologiePanel(ScaleFunction scale = {}, const PosologiePalette& palette = {},
                            QWidget* parent = nullptr);

    // ---- driven by the controller ----
    // Writes NOM and PRÉNOM unless the pharmacist typed there (`force` overwrites), then re-checks the name.
    void set_identity(const QString& nom, const QString& prenom, bool force = false);
    // NOM and PRÉNOM as shown, trimmed: the name the labels carry.
    std::pair<QString, QString> identity() const;
    void set_capacity(LineCapacity capacity);
    void set_plan_provider(PlanProvider provider);
    // Reconciles the rows with a sale view. A malformed view throws std::invalid_argument before anything changes.
    void set_vue(const nlohmann::json& vue);
    // The older form: a plain list of lines whose mode follows their sources.
    void set_lines(const nlohmann::json& lines);
    // Empties the panel for a new patient.
    void clear();
    void set_printer_status(const QString& text, bool ok);
    // Shows one finished job on the first row with `key` (an empty key: the first row without one).
    void mark_printed(const QString& key, bool ok);
    // Places the panel left of the tab on the primary screen and shows it.
    void show_next_to(const QWidget& handle);
    // The source of each row shown, in order.
    QStringList sources() const;

    // ---- boxes and lines added by hand ----
    // A copy of the boxes offered in the folded list.
    nlohmann::json boites() const;
    // Takes a listed box in as a kept line to complete; null when no listed box has `key`.
    PosologieLineRow* ajouter_boite(const QString& key);
    PosologieLineRow* add_manual_line();

    // ---- what the panel holds ----
    int row_count() const { return static_cast<int>(rows_.size()); }
    const std::vector<PosologieLineRow*>& rows() const { return rows_; }
    const QString& mode() const { return mode_; }
    bool identity_edited() const { return identity_edited_; }
    bool printer_ok() const { return printer_ok_; }
    const ScaleFunction& scale() const { return s_; }
    const PosologiePalette& palette() const { return pal_; }

    QLabel* title() const { return title_; }
    QToolButton* btn_gear() const { return btn_gear_; }
    QToolButton* btn_close() const { return btn_close_; }
    QLineEdit* nom() const { return nom_; }
    QLineEdit* prenom() const { return prenom_; }
    QLabel* alerte_nom() const { return alerte_nom_; }
    QLabel* bandeau() const { return bandeau_; }
    QVBoxLayout* rows_lay() const { return rows_lay_; }
    QLabel* empty_label() const { return empty_; }
    QLabel* sep_hors() const { return sep_hors_; }
    QFrame* boites_frame() const { return boites_frame_; }
    QToolButton* btn_boites() const { return btn_boites_; }
    QScrollArea* boites_scroll() const { return boites_scroll_; }
    QVBoxLayout* boites_lay() const { return boites_lay_; }
    QLabel* status() const { return status_; }
    QToolButton* btn_add() const { return btn_add_; }
    QPushButton* btn_all() const { return btn_all_; }

Q_SIGNALS:
    // One line's print request: key, cip, source, medicament, posologie, patient, edited, edited_poso.
    void printRequested(const nlohmann::ordered_json& spec);
    // The print requests of every printable line, in display order.
    void printAllRequested(const std::vector<nlohmann::ordered_json>& specs);
    void printerSettingsRequested();
    void closed();
    // A statistics event name.
    void evenement(const QString& name);

private:
    void build();
    void build_header(QVBoxLayout* card);
    void build_identity(QVBoxLayout* card);
    void build_lines(QVBoxLayout* card);
    void build_boxes(QVBoxLayout* card);
    void build_footer(QVBoxLayout* card);

    PosologieLineRow* append_row(const nlohmann::json& line);
    PosologieLineRow* row(const QString& key) const;
    void on_remove_requested(PosologieLineRow* row);
    void remove_row(PosologieLineRow* row);
    void reordonner(const QStringList& ordre);
    void on_boites_toggled(bool ouvert);
    void refresh_boites();

    void set_title_count(int n);
    void refresh_bandeau();
    void refresh_footer();
    void compter_doutes(const std::vector<PosologieLineRow*>& printed);
    bool nom_discordant() const;
    void refresh_nom();
    void on_identity_edited();
    nlohmann::ordered_json spec_for(const PosologieLineRow& row) const;
    void on_row_print(PosologieLineRow* row);
    void on_print_all();
    void on_close();

    const ScaleFunction s_;
    const PosologiePalette pal_;
    std::vector<PosologieLineRow*> rows_;
    LineCapacity capacity_ = 0;
    PlanProvider plan_provider_;
    bool identity_edited_ = false;
    QString mode_ = MODE_VIDE;
    nlohmann::json boites_ = nlohmann::json::array();
    bool lecture_ = false;
    std::set<QString> retirees_;
    nlohmann::json patients_ordo_ = nlohmann::json::array();
    bool printer_ok_ = true;

    QLabel* title_ = nullptr;
    QToolButton* btn_gear_ = nullptr;
    QToolButton* btn_close_ = nullptr;
    QLineEdit* nom_ = nullptr;
    QLineEdit* prenom_ = nullptr;
    QLabel* alerte_nom_ = nullptr;
    QLabel* bandeau_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* container_ = nullptr;
    QVBoxLayout* rows_lay_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* sep_hors_ = nullptr;
    QFrame* boites_frame_ = nullptr;
    QToolButton* btn_boites_ = nullptr;
    QScrollArea* boites_scroll_ = nullptr;
    QWidget* boites_list_ = nullptr;
    QVBoxLayout* boites_lay_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* btn_add_ = nullptr;
    QPushButton* btn_all_ = nullptr;
};

} // namespace velmora::trevalix::ui

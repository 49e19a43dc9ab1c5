#pragma once

// The modal dialog "Imprimante d'étiquettes": whether this workstation prints posology labels, on which printer
// (recognised label printers first, starred), and the label's side and top margins and text size, with a line
// that counts the posology characters one label holds with exactly these settings and a button that prints a
// test label on the chosen printer. It only shows and collects: the settings are read once, at construction,
// and "Enregistrer" hands them to the save function; stored, they are emitted through `saved` and the dialog
// closes; refused, the dialog says so and why in a red banner and stays open. The media size passes through
// unchanged.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>
#include <nlohmann/json.hpp>

#include "trevalix/label_dialog_services.h"
#include "trevalix/ui/posologie_style.h"
#include "trevalix/ui/scale.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace velmora::ui {
class GrowingBody;
}

namespace velmora::trevalix::ui {

// Prints a test label for a values record; (ok, err). Never throws.
using LabelTestFunction = std::function<std::pair<bool, std::string>(const nlohmann::json& values)>;
// Posology characters one label holds with a values record; a failure or an answer that is not a number shows
// no capacity.
using LabelCapacityFunction = std::function<nlohmann::json(const nlohmann::json& values)>;
// Stores a values record; whether it was stored and, when not, why. Never throws.
using LabelSaveFunction = std::function<LabelSaveOutcome(const nlohmann::json& values)>;

// What the red banner says when the save function did not store the values: "✕ Réglages d'étiquette non
// enregistrés : <cause> — rien n'est changé.".
QString label_settings_refused_text(const std::string& cause);

class LabelPrinterDialog final : public QDialog {
    Q_OBJECT

public:
    LabelPrinterDialog(const std::vector<std::string>& printers, const std::vector<std::string>& label_printers,
                       const nlohmann::json& settings, LabelTestFunction on_test = {}, ScaleFunction scale = {},
                       const PosologiePalette& palette = {}, QWidget* parent = nullptr,
                       LabelCapacityFunction capacity_fn = {}, LabelSaveFunction on_save = {});

    // printer_name, enabled, width_mm, height_mm, pad_x_mm, margin_mm, font_pt, as shown now.
    nlohmann::ordered_json values() const;

    QCheckBox* enabled_box() const { return enabled_; }
    QComboBox* combo() const { return combo_; }
    QDoubleSpinBox* pad_x() const { return pad_x_; }
    QDoubleSpinBox* margin() const { return margin_; }
    QSpinBox* font() const { return font_; }
    QLabel* capacity_line() const { return capacity_; }
    QLabel* message_line() const { return msg_; }
    // The red banner of a refused save, hidden until one.
    QLabel* refusal_banner() const { return refusal_; }

Q_SIGNALS:
    // The values the save function stored (without one, the values shown), right before the dialog closes.
    void saved(const nlohmann::ordered_json& values);

private:
    void fill_printers(const std::vector<std::string>& printers, const std::vector<std::string>& label_printers,
                       const std::string& saved_name);
    QWidget* build_header();
    QLayout* build_grid(const nlohmann::json& settings);
    QLayout* build_buttons();
    QDoubleSpinBox* decimal_spin(double valeur, double mini, double maxi);
    QSpinBox* integer_spin(int valeur, int mini, int maxi);
    QLabel* note(const QString& text, int font_px);
    QString style_sheet() const;
    std::string chosen_name() const;

    void refresh_capacity();
    void test();
    void save();

    const ScaleFunction s_;
    const PosologiePalette pal_;
    const LabelTestFunction on_test_;
    const LabelCapacityFunction capacity_fn_;
    const LabelSaveFunction on_save_;
    nlohmann::json width_mm_;
    nlohmann::json height_mm_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* combo_ = nullptr;
    QDoubleSpinBox* pad_x_ = nullptr;
    QDoubleSpinBox* margin_ = nullptr;
    QSpinBox* font_ = nullptr;
    QLabel* capacity_ = nullptr;
    QLabel* msg_ = nullptr;
    QLabel* refusal_ = nullptr;
    velmora::ui::GrowingBody* body_ = nullptr;
};

} // namespace velmora::trevalix::ui

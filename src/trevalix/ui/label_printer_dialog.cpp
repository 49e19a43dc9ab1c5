#include "trevalix/ui/label_printer_dialog.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/values.h"
#include "ui/shell/field_arrows.h"
#include "ui/shell/growing_body.h"

namespace velmora::trevalix::ui {

namespace {

// The dialog's own bounds and defaults, those of the stored label settings.
constexpr double PAD_X_DEFAULT = 1.5;
constexpr double PAD_X_MAX = 6.0;
constexpr double MARGIN_DEFAULT = 0.3;
constexpr double MARGIN_MAX = 4.0;
constexpr int FONT_DEFAULT = 8;
constexpr int FONT_MIN = 6;
constexpr int FONT_MAX = 14;
constexpr double MM_STEP = 0.5;
// The sizes of the dialog's texts at scale 1, scaled with its fixed width so that every text keeps its room at any
// scale: its labels, fields, lists and buttons at Windows' message font (9 pt at 96 dpi), its check box as the
// program's style gives every check box.
constexpr int TEXT_PX = 12;
constexpr int CHECK_BOX_TEXT_PX = 14;

const QString DIALOG_STAR = QStringLiteral("★ ");

QString dialog_px(int value)
{
    return QString::number(value) + QStringLiteral("px");
}

const nlohmann::json& setting_entry(const nlohmann::json& settings, const char* key)
{
    return core::member_or_null(settings, key);
}

} // namespace

QString label_settings_refused_text(const std::string& cause)
{
    return QStringLiteral("✕ Réglages d'étiquette non enregistrés : ") + QString::fromStdString(cause)
        + QStringLiteral(" — rien n'est changé.");
}

LabelPrinterDialog::LabelPrinterDialog(const std::vector<std::string>& printers,
                                       const std::vector<std::string>& label_printers,
                                       const nlohmann::json& settings, LabelTestFunction on_test,
                                       ScaleFunction scale, const PosologiePalette& palette, QWidget* parent,
                                       LabelCapacityFunction capacity_fn, LabelSaveFunction on_save)
    : QDialog(parent)
    , s_(scale_or_rounding(std::move(scale)))
    , pal_(palette_over(palette))
    , on_test_(std::move(on_test))
    , capacity_fn_(std::move(capacity_fn))
    , on_save_(std::move(on_save))
{
    setWindowTitle(QStringLiteral("Imprimante d'étiquettes"));
    setModal(true);
    setFixedWidth(s_(430));
    setStyleSheet(style_sheet());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(build_header());

    // The body grows the window for a refusal's banner or a longer message, and scrolls once the screen is full:
    // nothing it shows is ever squeezed below its height.
    body_ = new velmora::ui::GrowingBody(*this);
    root->addWidget(body_);
    auto* body = new QVBoxLayout(body_->content());
    body->setContentsMargins(s_(20), s_(14), s_(20), s_(16));
    body->setSpacing(s_(10));

    enabled_ = new QCheckBox(QStringLiteral("Impression d'étiquettes activée sur ce poste"), this);
    const nlohmann::json& enabled = setting_entry(settings, "enabled");
    enabled_->setChecked(!settings.contains("enabled") || core::truthy(enabled));
    body->addWidget(enabled_);

    body->addWidget(new QLabel(QStringLiteral("Imprimante :"), this));
    combo_ = new QComboBox(this);
    combo_->setEditable(true);
    fill_printers(printers, label_printers, core::py_text_if_truthy(setting_entry(settings, "printer_name")));
    body->addWidget(combo_);

    body->addWidget(note(QStringLiteral("★ = imprimante d'étiquettes reconnue (Brother TD-2xxx). Partagée sur un "
                                        "autre PC : \\\\NOM_PC\\NOM_IMPRIMANTE"),
                         10));
    body->addWidget(note(QStringLiteral("Le format du rouleau est celui déclaré dans le pilote Windows de "
                                        "l'imprimante ; rien d'autre à régler ici."),
                         10));
    width_mm_ = setting_entry(settings, "width_mm");
    height_mm_ = setting_entry(settings, "height_mm");

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(colour(pal_, QStringLiteral("border"))));
    body->addWidget(line);

    body->addWidget(new QLabel(QStringLiteral("Mise en page de l'étiquette :"), this));
    body->addLayout(build_grid(settings));

    capacity_ = note(QString(), 11);
    capacity_->setStyleSheet(capacity_->styleSheet() + QStringLiteral("padding:%1 0px;").arg(dialog_px(s_(4))));
    body->addWidget(capacity_);
    msg_ = note(QString(), 11);
    body->addWidget(msg_);
    // The red banner of the other settings dialogs' refusals; its text is plain, the cause being outside text.
    refusal_ = new QLabel(this);
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:#fff1f2;border:1px solid #fda4af;"
                       "border-radius:%2;padding:%3;font-size:%4;}")
            .arg(colour(pal_, QStringLiteral("bad")), dialog_px(s_(8)), dialog_px(s_(8)), dialog_px(s_(12))));
    refusal_->hide();
    body->addWidget(refusal_);
    refresh_capacity();
    body->addLayout(build_buttons());

    // The capacity depends on the chosen printer's geometry as much as on the margins and text size.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { refresh_capacity(); });
}

QString LabelPrinterDialog::style_sheet() const
{
    const auto c = [this](const char* key) { return colour(pal_, QString::fromLatin1(key)); };
    return QStringLiteral("QDialog{background:white;}"
                          "QLabel{color:%1;}"
                          "QComboBox,QAbstractSpinBox{padding:%2;border:1px solid %3;border-radius:%2;"
                          "background:white;}"
                          "QPushButton{background:%4;color:white;border:none;border-radius:%5;padding:%5 %6;"
                          "font-weight:700;}"
                          "QPushButton:hover{background:%7;}"
                          "QPushButton#Secondary{background:%8;color:%1;}"
                          "QCheckBox::indicator{width:%9;height:%9;border:1px solid %3;border-radius:%10;"
                          "background:white;}"
                          "QCheckBox::indicator:checked{background:%4;border-color:%7;}"
                          // A widget under a style sheet keeps no font from its parent: each one is given its size.
                          "QWidget{font-size:%11;}"
                          "QCheckBox{font-size:%12;}")
               .arg(c("text"), dialog_px(s_(6)), c("border"), c("accent"), dialog_px(s_(8)), dialog_px(s_(14)),
                    c("accent2"), c("bg"), dialog_px(s_(16)))
               .arg(dialog_px(s_(3)), dialog_px(s_(TEXT_PX)), dialog_px(s_(CHECK_BOX_TEXT_PX)))
        + velmora::ui::drop_down_arrow_rules(s_(22)) + velmora::ui::spin_arrow_rules(s_(18));
}

QWidget* LabelPrinterDialog::build_header()
{
    auto* header = new QFrame(this);
    header->setFixedHeight(s_(56));
    header->setStyleSheet(QStringLiteral("QFrame{border:none;background:qlineargradient(x1:0,y1:0,x2:1,y2:1,"
                                         "stop:0 %1,stop:1 %2);}")
                              .arg(colour(pal_, QStringLiteral("accent")), colour(pal_, QStringLiteral("accent2"))));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(s_(18), 0, s_(18), 0);
    auto* title = new QLabel(QStringLiteral("Imprimante d'étiquettes"), header);
    title->setStyleSheet(
        QStringLiteral("color:white;font-size:%1;font-weight:800;background:transparent;").arg(dialog_px(s_(16))));
    row->addWidget(title);
    row->addStretch(1);
    return header;
}

void LabelPrinterDialog::fill_printers(const std::vector<std::string>& printers,
                                       const std::vector<std::string>& label_printers, const std::string& saved_name)
{
    for (const std::string& name : label_printers) {
        combo_->addItem(DIALOG_STAR + QString::fromStdString(name), QString::fromStdString(name));
    }
    for (const std::string& name : printers) {
        if (std::find(label_printers.begin(), label_printers.end(), name) == label_printers.end()) {
            combo_->addItem(QString::fromStdString(name), QString::fromStdString(name));
        }
    }
    const QString saved = QString::fromStdString(saved_name);
    if (!saved.isEmpty()) {
        const int index = combo_->findData(saved, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            combo_->setCurrentIndex(index);
        } else {
            combo_->setEditText(saved);
        }
    } else if (!label_printers.empty()) {
        combo_->setCurrentIndex(0);
    }
}

QLayout* LabelPrinterDialog::build_grid(const nlohmann::json& settings)
{
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(s_(10));
    grid->setVerticalSpacing(s_(6));
    grid->setColumnStretch(0, 1);
    pad_x_ = decimal_spin(core::to_float_or(setting_entry(settings, "pad_x_mm"), PAD_X_DEFAULT), 0.0, PAD_X_MAX);
    margin_ = decimal_spin(core::to_float_or(setting_entry(settings, "margin_mm"), MARGIN_DEFAULT), 0.0, MARGIN_MAX);
    font_ = integer_spin(static_cast<int>(core::to_int_or(setting_entry(settings, "font_pt"), FONT_DEFAULT)), FONT_MIN,
                         FONT_MAX);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Marge gauche et droite", pad_x_}, {"Marge haut et bas", margin_}, {"Taille du texte", font_}};
    int row = 0;
    for (const auto& [label, spin] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(spin, row, 1);
        ++row;
    }
    return grid;
}

QDoubleSpinBox* LabelPrinterDialog::decimal_spin(double valeur, double mini, double maxi)
{
    auto* spin = new QDoubleSpinBox(this);
    spin->setRange(mini, maxi);
    spin->setSingleStep(MM_STEP);
    spin->setDecimals(1);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setValue(valeur);
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { refresh_capacity(); });
    return spin;
}

QSpinBox* LabelPrinterDialog::integer_spin(int valeur, int mini, int maxi)
{
    auto* spin = new QSpinBox(this);
    spin->setRange(mini, maxi);
    spin->setSingleStep(1);
    spin->setSuffix(QStringLiteral(" pt"));
    spin->setValue(valeur);
    connect(spin, &QSpinBox::valueChanged, this, [this] { refresh_capacity(); });
    return spin;
}

QLabel* LabelPrinterDialog::note(const QString& text, int font_px)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setStyleSheet(
        QStringLiteral("font-size:%1;color:%2;").arg(dialog_px(s_(font_px)), colour(pal_, QStringLiteral("muted"))));
    return label;
}

QLayout* LabelPrinterDialog::build_buttons()
{
    auto* row = new QHBoxLayout();
    auto* test = new QPushButton(QStringLiteral("Test d'impression"), this);
    test->setObjectName(QStringLiteral("Secondary"));
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
    cancel->setObjectName(QStringLiteral("Secondary"));
    auto* save_button = new QPushButton(QStringLiteral("Enregistrer"), this);
    row->addWidget(test);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(save_button);
    connect(test, &QPushButton::clicked, this, [this] { this->test(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    return row;
}

std::string LabelPrinterDialog::chosen_name() const
{
    // The entry's stored name while the field shows that entry; otherwise the text shown, so that the printer
    // tested and saved is the one the pharmacist sees.
    const int index = combo_->currentIndex();
    QString name;
    if (index >= 0 && combo_->currentText() == combo_->itemText(index)) {
        name = combo_->itemData(index).toString();
    }
    if (name.isEmpty()) {
        name = combo_->currentText();
    }
    name = name.trimmed();
    if (name.startsWith(DIALOG_STAR)) {
        name = name.mid(DIALOG_STAR.size());
    }
    return name.toStdString();
}

nlohmann::ordered_json LabelPrinterDialog::values() const
{
    nlohmann::ordered_json record;
    record["printer_name"] = chosen_name();
    record["enabled"] = enabled_->isChecked();
    record["width_mm"] = width_mm_;
    record["height_mm"] = height_mm_;
    record["pad_x_mm"] = core::round_half_even(pad_x_->value(), 1);
    record["margin_mm"] = core::round_half_even(margin_->value(), 1);
    record["font_pt"] = font_->value();
    return record;
}

void LabelPrinterDialog::refresh_capacity()
{
    std::optional<long long> count;
    if (capacity_fn_) {
        try {
            count = core::to_int(capacity_fn_(values()));
        } catch (...) {
            count.reset();
        }
    }
    if (!count) {
        capacity_->clear();
        return;
    }
    capacity_->setText(QStringLiteral("≈ %1 caractères de posologie sur une étiquette avec ces réglages. Au-delà, le "
                                      "texte est abrégé puis réparti sur plusieurs étiquettes.")
                           .arg(*count));
}

void LabelPrinterDialog::test()
{
    const nlohmann::ordered_json record = values();
    if (record["printer_name"].get<std::string>().empty()) {
        msg_->setText(QStringLiteral("Choisissez d'abord une imprimante."));
        return;
    }
    if (!on_test_) {
        return;
    }
    msg_->setText(QStringLiteral("Impression du test…"));
    msg_->repaint();
    const auto [ok, err] = on_test_(record);
    msg_->setText(ok ? QStringLiteral("Étiquette de test envoyée.") : QStringLiteral("Échec : ") + QString::fromStdString(err));
}

void LabelPrinterDialog::save()
{
    const nlohmann::ordered_json record = values();
    if (on_save_) {
        const LabelSaveOutcome outcome = on_save_(record);
        if (!outcome.saved) {
            // Nothing was stored: the pharmacist keeps the values shown and may try again or cancel.
            refusal_->setText(label_settings_refused_text(outcome.cause));
            refusal_->show();
            body_->show_whole(*refusal_);
            return;
        }
    }
    Q_EMIT saved(record);
    accept();
}

} // namespace velmora::trevalix::ui

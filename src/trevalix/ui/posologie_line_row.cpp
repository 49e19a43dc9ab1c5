#include "trevalix/ui/posologie_line_row.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

#include "trevalix/ui/glyph_icon.h"
#include "trevalix/ui/line_counter.h"
#include "ui/shell/plain_label.h"

namespace velmora::trevalix::ui {

namespace {

const QString DOUBT_END = QStringLiteral(" : à relire");

bool line_flag(const nlohmann::json& line, const char* key)
{
    if (!line.is_object()) {
        return false;
    }
    const auto found = line.find(key);
    if (found == line.end() || found->is_null()) {
        return false;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        return found->get<double>() != 0;
    }
    if (found->is_string()) {
        return !found->get<std::string>().empty();
    }
    return !found->empty();
}

QString or_default(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

} // namespace

QString line_text(const nlohmann::json& line, const char* key)
{
    if (!line.is_object()) {
        return {};
    }
    const auto found = line.find(key);
    if (found == line.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return QString::fromStdString(found->get<std::string>());
    }
    return QString::fromStdString(found->dump());
}

PosologieLineRow::PosologieLineRow(const nlohmann::json& line, ScaleFunction scale, PosologiePalette palette,
                                   LineCapacity capacity, QWidget* parent)
    : QFrame(parent),
      s_(std::move(scale)),
      pal_(std::move(palette)),
      key_(line_text(line, "key")),
      source_(or_default(line_text(line, "source"), SOURCE_MANUEL)),
      cip_(line_text(line, "cip")),
      garde_(line_flag(line, "garde")),
      capacity_(std::move(capacity)),
      a_verifier_(line_text(line, "a_verifier")),
      poso_lue_(line_text(line, "posologie_lue"))
{
    setObjectName(QStringLiteral("Row"));
    build();
    med_->setText(line_text(line, "label"));
    {
        const QSignalBlocker quiet(poso_);
        poso_->setPlainText(line_text(line, "posologie"));
    }
    connect(med_, &QLineEdit::textEdited, this, [this] { on_med_edited(); });
    connect(poso_, &QPlainTextEdit::textChanged, this, [this] { on_poso_changed(); });
    connect(btn_abbrev_, &QToolButton::clicked, this, [this] { apply_abbreviation(); });
    connect(btn_remove_, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(this); });
    connect(btn_print_, &QPushButton::clicked, this, [this] { Q_EMIT printRequested(this); });
    refresh_alerte();
    restyle_print();
    update_counter();
}

void PosologieLineRow::build()
{
    const auto c = [this](const char* key) { return colour(pal_, QString::fromLatin1(key)); };
    setStyleSheet(QStringLiteral("QFrame#Row{background:white;border:1px solid %1;border-radius:%2px;}")
                      .arg(c("border"))
                      .arg(s_(10)));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(s_(9), s_(5), s_(9), s_(5));
    grid->setHorizontalSpacing(s_(6));
    grid->setVerticalSpacing(s_(2));

    med_ = new QLineEdit(this);
    med_->setPlaceholderText(QStringLiteral("Médicament"));
    med_->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:%1px;font-weight:700;"
                                       "color:%2;}")
                            .arg(s_(13))
                            .arg(c("text")));
    grid->addWidget(med_, 0, 0);

    badge_ = new QLabel(badge_text(source_), this);
    badge_->setTextFormat(Qt::PlainText);
    badge_->setStyleSheet(QStringLiteral("font-size:%1px;color:%2;background:%3;border-radius:%4px;padding:%5px %6px;")
                              .arg(s_(9))
                              .arg(c("muted"))
                              .arg(c("bg"))
                              .arg(s_(7))
                              .arg(s_(1))
                              .arg(s_(6)));
    grid->addWidget(badge_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);

    poso_ = new QPlainTextEdit(this);
    poso_->setPlaceholderText(QStringLiteral("Posologie à saisir…"));
    poso_->setFixedHeight(s_(40));
    poso_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    poso_->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid %1;border-radius:%2px;padding:%3px;"
                                        "font-size:%4px;color:%5;background:white;}"
                                        "QPlainTextEdit:focus{border:1px solid %6;}")
                             .arg(c("border"))
                             .arg(s_(6))
                             .arg(s_(2))
                             .arg(s_(12))
                             .arg(c("text"))
                             .arg(c("accent")));
    grid->addWidget(poso_, 1, 0, 1, 2);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(s_(6));
    alerte_ = new QLabel(this);
    alerte_->setTextFormat(Qt::PlainText);
    alerte_->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:700;color:%2;").arg(s_(13)).arg(c("warn")));
    alerte_->setCursor(Qt::WhatsThisCursor);
    alerte_->hide();
    bar->addWidget(alerte_);

    counter_ = new QLabel(this);
    counter_->setTextFormat(Qt::PlainText);
    counter_->setStyleSheet(counter_style(s_, pal_, QStringLiteral("muted")));
    bar->addWidget(counter_, 1);

    btn_abbrev_ = new QToolButton(this);
    btn_abbrev_->setText(QStringLiteral("Abréger"));
    btn_abbrev_->setToolTip(QStringLiteral("Remplacer par la version abrégée qui sera imprimée"));
    btn_abbrev_->setCursor(Qt::PointingHandCursor);
    btn_abbrev_->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:%2px;color:%1;"
                                              "font-size:%3px;padding:%4px %5px;}QToolButton:hover{background:%6;}")
                                   .arg(c("warn"))
                                   .arg(s_(6))
                                   .arg(s_(10))
                                   .arg(s_(1))
                                   .arg(s_(6))
                                   .arg(c("bg")));
    btn_abbrev_->hide();
    bar->addWidget(btn_abbrev_);

    btn_remove_ = new QToolButton(this);
    btn_remove_->setText(QStringLiteral("Retirer"));
    btn_remove_->setToolTip(QStringLiteral("Retirer cette ligne de l'onglet"));
    btn_remove_->setCursor(Qt::PointingHandCursor);
    btn_remove_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;font-size:%2px;}"
                                              "QToolButton:hover{color:%3;}")
                                   .arg(c("muted"))
                                   .arg(s_(10))
                                   .arg(c("bad")));
    bar->addWidget(btn_remove_);

    btn_print_ = new QPushButton(QStringLiteral("Imprimer"), this);
    btn_print_->setIcon(glyph_icon(QStringLiteral("printer"), s_(14)));
    btn_print_->setCursor(Qt::PointingHandCursor);
    btn_print_->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(btn_print_);
    grid->addLayout(bar, 2, 0, 1, 2);
}

QString PosologieLineRow::medicament() const
{
    return med_->text().trimmed();
}

QString PosologieLineRow::posologie() const
{
    return poso_->toPlainText().trimmed();
}

bool PosologieLineRow::printable() const
{
    return !posologie().isEmpty() && !medicament().isEmpty();
}

bool PosologieLineRow::a_relire() const
{
    return !a_verifier_.isEmpty() && !edited_poso_ && !relue_;
}

void PosologieLineRow::confirmer_lecture()
{
    relue_ = true;
    refresh_alerte();
}

QString PosologieLineRow::posologie_lue() const
{
    return poso_lue_.isEmpty() ? posologie() : poso_lue_;
}

QString PosologieLineRow::doute() const
{
    const qsizetype end = a_verifier_.indexOf(DOUBT_END);
    return (end < 0 ? a_verifier_ : a_verifier_.left(end)).trimmed();
}

void PosologieLineRow::refresh_alerte()
{
    const bool on = a_relire();
    alerte_->setText(on ? QStringLiteral("⚠") : QString());
    QString tip;
    if (on) {
        tip = QStringLiteral("Posologie à vérifier sur l'ordonnance");
        const QString what = doute();
        if (!what.isEmpty()) {
            tip += QStringLiteral(" — ") + what;
        }
    }
    // The doubt is the prescription reader's text: shown as it is, never as markup.
    alerte_->setToolTip(velmora::ui::plain_tooltip(tip));
    alerte_->setVisible(on);
}

QString PosologieLineRow::patient() const
{
    return patient_getter_ ? patient_getter_() : QString();
}

int PosologieLineRow::capacity_now() const
{
    int value = 0;
    if (const int* fixed = std::get_if<int>(&capacity_)) {
        value = *fixed;
    } else if (const CapacityFunction* function = std::get_if<CapacityFunction>(&capacity_); function && *function) {
        try {
            value = (*function)(medicament(), patient());
        } catch (...) {
            value = 0;
        }
    }
    return std::max(0, value);
}

void PosologieLineRow::set_capacity(LineCapacity capacity)
{
    capacity_ = std::move(capacity);
    update_counter();
}

void PosologieLineRow::set_plan_provider(PlanProvider provider)
{
    plan_provider_ = std::move(provider);
    update_counter();
}

void PosologieLineRow::update_from(const nlohmann::json& line)
{
    const QString label = line_text(line, "label");
    if (!edited_med_ && !label.isEmpty()) {
        med_->setText(label);
    }
    const QString posologie_text = line_text(line, "posologie");
    if (!edited_poso_ && !posologie_text.isEmpty()) {
        poso_->setPlainText(posologie_text);
    }
    if (line.is_object() && line.contains("a_verifier")) {
        a_verifier_ = line_text(line, "a_verifier");
        poso_lue_ = line_text(line, "posologie_lue");
        refresh_alerte();
    }
}

void PosologieLineRow::promouvoir(const nlohmann::json& line)
{
    key_ = line_text(line, "key");
    source_ = or_default(line_text(line, "source"), SOURCE_ORDONNANCE);
    cip_ = or_default(line_text(line, "cip"), cip_);
    badge_->setText(badge_text(source_));
    update_from(line);
}

void PosologieLineRow::mark_printed(bool ok)
{
    if (ok) {
        printed_ = true;
    }
    btn_print_->setText(ok ? QStringLiteral("Imprimée ✓") : QStringLiteral("Échec"));
    QTimer::singleShot(PRINT_RESULT_MS, this, [this] { restyle_print(); });
}

void PosologieLineRow::on_med_edited()
{
    edited_med_ = true;
    update_counter();
    restyle_print();
    Q_EMIT changed();
}

void PosologieLineRow::on_poso_changed()
{
    if (poso_->hasFocus()) {
        edited_poso_ = true;
    }
    update_counter();
    restyle_print();
    refresh_alerte();
    Q_EMIT changed();
}

void PosologieLineRow::apply_abbreviation()
{
    const QString abbreviated = line_text(last_plan_, "posologie").trimmed();
    if (abbreviated.isEmpty() || abbreviated == posologie()) {
        return;
    }
    edited_poso_ = true;
    poso_->setPlainText(abbreviated);
    update_counter();
    restyle_print();
    refresh_alerte();
    Q_EMIT changed();
}

void PosologieLineRow::update_counter()
{
    const QString text = posologie();
    const int n = static_cast<int>(text.toUcs4().size());
    nlohmann::json plan;
    if (plan_provider_ && !text.isEmpty()) {
        try {
            last_plan_ = plan_provider_(medicament(), patient(), text);
        } catch (...) {
            last_plan_ = nullptr;
        }
        plan = last_plan_;
    }
    const bool planned = plan.is_object() && !plan.empty();
    const CounterDisplay display = counter_display(n, plan, planned ? 0 : capacity_now());
    counter_->setText(display.text);
    if (display.colour_key) {
        counter_->setStyleSheet(counter_style(s_, pal_, *display.colour_key));
    }
    btn_abbrev_->setVisible(display.abreger);
}

void PosologieLineRow::restyle_print()
{
    const bool on = printable();
    btn_print_->setText(QStringLiteral("Imprimer"));
    btn_print_->setEnabled(on);
    btn_print_->setToolTip(on ? QString() : QStringLiteral("Saisissez le médicament et la posologie"));
    btn_print_->setStyleSheet(print_button_style(on, s_, pal_));
}

} // namespace velmora::trevalix::ui

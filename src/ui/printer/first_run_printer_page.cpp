/*
 * Lets the user choose the ticket printer and text size, and opens Save only once a test ticket
 * has been confirmed for exactly the settings on screen, or when printing is turned off.
 * load_printers fills the list; an edit then goes through invalidate_printer_test, which compares
 * the current printer, scale and back-end with last_validated_. start_test prints on a detached
 * thread and on_test_finished takes the answer back on the GUI thread, where the user judges the
 * paper and may be offered a second test in image mode. The page stores nothing itself: it emits
 * save_requested, and fill_answer copies the choices into the result.
 */
#include "ui/printer/first_run_printer_page.h"

#include <exception>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "core/gui_handoff.h"
#include "core/threads.h"
#include "core/values.h"
#include "settings/config_file.h"
#include "ui/shell/enter_key.h"

namespace velmora::ui {

using namespace settings;
namespace {

namespace pal = wizard_palette;

// Plain text, so no character of the label is ever taken for markup.
QLabel* plain_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QPushButton* page_button(const QString& text, const QString& style, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

} // namespace

// Scales are compared with == inside a triple, and repeated steps of 0.05 can leave tiny binary
// differences; at two decimals, 1.1500000000000001 and 1.15 become the same value.
double rounded_scale(double scale)
{
    return core::round_half_even(scale, 2);
}

// The printer field can be typed in, so its text may be blank or padded: "  Caisse  " gives
// "Caisse", and blanks alone give the default name. The result is therefore what gets tested,
// compared and saved, rather than the raw text.
std::string effective_printer_name(const std::string& list_text)
{
    const auto trimmed = QString::fromStdString(list_text).trimmed();
    return trimmed.isEmpty() ? std::string(DEFAULT_PRINTER_NAME) : trimmed.toStdString();
}

// With printing off no test is needed. Otherwise a validated triple must exist and equal the
// current one: after a test confirmed at 1.00, moving to 1.05 refuses the save, and going back to
// 1.00 allows it again without another ticket.
bool save_allowed(bool no_printer, const PrinterTriple& current, const std::optional<PrinterTriple>& validated)
{
    return no_printer || (validated && *validated == current);
}

// Decides what the list holds and which entry is selected, without touching a widget. The entries
// are never empty, as the default name stands in when no printer is known.
PrinterListing printer_listing(const std::vector<std::string>& printers, const std::optional<std::string>& prefer,
                               const std::optional<std::string>& detected)
{
    PrinterListing listing;
    listing.entries = printers.empty() ? std::vector<std::string>{std::string(DEFAULT_PRINTER_NAME)} : printers;
    // A non-empty preferred name replaces the detected one altogether; detection is not a second
    // try when the preferred name is absent from the list.
    const auto& target = (prefer && !prefer->empty()) ? prefer : detected;
    if (target) {
        for (std::size_t i = 0; i < listing.entries.size(); ++i) {
            // The match is exact, case included, and the first of two equal names wins. With no
            // match, the listing keeps its initial index.
            if (listing.entries[i] == *target) {
                listing.current = static_cast<int>(i);
                break;
            }
        }
    }
    return listing;
}

// Both values go into a single arg call, which fills the places in one pass: a printer name that
// happens to contain "%2" is not replaced by the error text.
QString test_failure_text(const QString& printer, const QString& error)
{
    return QStringLiteral("Impossible d'imprimer sur :\n%1\n\nErreur : %2\n\n"
                          "Si l'imprimante est partagée depuis un autre PC, utilisez le format :\n"
                          "\\\\NOM_PC\\NOM_IMPRIMANTE")
        .arg(printer, error);
}

FirstRunPrinterPage::FirstRunPrinterPage(
    PrinterPageServices services, WizardPrompts prompts, QWidget* dialog, QWidget* parent)
    : QWidget(parent), services_(services.completed()), prompts_(prompts.completed()), dialog_(dialog)
{
    // The style rule below selects this name, so the background applies to the page and not to the
    // widgets inside it.
    setObjectName(QStringLiteral("p2"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the card colour would not show.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#p2 { background: %1; }").arg(pal::CARD));
    const auto title_style
        = QStringLiteral("font-weight: bold; font-size: 12px; color: %1; border: none; background: transparent;")
              .arg(pal::TEXT_DARK);
    const auto hint_style = QStringLiteral("font-size: 10px; color: %1; border: none; background: transparent;")
                                .arg(pal::TEXT_MED);

    auto* p2lay = new QVBoxLayout(this);
    p2lay->setSpacing(10);
    p2lay->setContentsMargins(20, 16, 20, 16);

    p2lay->addWidget(plain_label(QStringLiteral("Imprimante ticket"), title_style, this));

    auto* prow = new QHBoxLayout();
    prow->setSpacing(6);
    auto* ico = plain_label(QStringLiteral("🖨"), QStringLiteral("font-size: 18px; border: none;"), this);
    ico->setFixedWidth(30);
    combo_printer_ = new QComboBox(this);
    combo_printer_->setObjectName(QStringLiteral("combo_printer"));
    // Editable, so that a printer missing from the list, such as one shared by another PC, can be
    // typed in.
    combo_printer_->setEditable(true);
    combo_printer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo_printer_->setMinimumHeight(36);
    btn_ref_ = page_button(QStringLiteral("↺"), QString(), this);
    btn_ref_->setObjectName(QStringLiteral("btn_ref"));
    btn_ref_->setFixedSize(34, 34);
    btn_ref_->setToolTip(QStringLiteral("Rafraîchir la liste des imprimantes"));
    prow->addWidget(ico);
    prow->addWidget(combo_printer_, 1);
    prow->addWidget(btn_ref_);
    p2lay->addLayout(prow);

    auto* hint_p = plain_label(QStringLiteral("L'imprimante détectée automatiquement est présélectionnée. "
                                              "Cliquez sur ↺ pour rafraîchir la liste."),
                               hint_style, this);
    hint_p->setWordWrap(true);
    p2lay->addWidget(hint_p);

    chk_no_printer_ = new QCheckBox(QStringLiteral("Pas d'imprimante ticket — désactiver l'impression"), this);
    chk_no_printer_->setObjectName(QStringLiteral("chk_no_printer"));
    chk_no_printer_->setCursor(Qt::PointingHandCursor);
    chk_no_printer_->setStyleSheet(QStringLiteral("QCheckBox { font-size: 11px; }"
                                                  "QCheckBox:hover, QCheckBox:checked { background: %1; }")
                                       .arg(pal::GREEN_LIGHT));
    p2lay->addWidget(chk_no_printer_);

    auto* lbl_s = plain_label(QStringLiteral("Taille du texte du ticket"), title_style, this);
    auto* hint_s = plain_label(
        QStringLiteral("1.00 = taille normale. Utilisez − / + pour rendre le texte plus petit ou plus grand."),
        hint_style, this);
    hint_s->setWordWrap(true);
    p2lay->addWidget(lbl_s);
    p2lay->addWidget(hint_s);

    auto* scale_row = new QHBoxLayout();
    scale_row->setSpacing(8);
    const auto step_style = QStringLiteral("QPushButton { font-weight: bold; font-size: 18px; }");
    btn_scale_minus_ = page_button(QStringLiteral("−"), step_style, this);
    btn_scale_minus_->setObjectName(QStringLiteral("btn_scale_minus"));
    btn_scale_minus_->setFixedSize(44, 36);
    scale_spin_ = new QDoubleSpinBox(this);
    scale_spin_->setObjectName(QStringLiteral("scale_spin"));
    scale_spin_->setRange(0.5, 2.0);
    scale_spin_->setSingleStep(0.05);
    scale_spin_->setDecimals(2);
    scale_spin_->setSuffix(QStringLiteral("  ×"));
    scale_spin_->setValue(1.0);
    scale_spin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    scale_spin_->setAlignment(Qt::AlignCenter);
    scale_spin_->setMinimumHeight(36);
    btn_scale_plus_ = page_button(QStringLiteral("+"), step_style, this);
    btn_scale_plus_->setObjectName(QStringLiteral("btn_scale_plus"));
    btn_scale_plus_->setFixedSize(44, 36);
    scale_row->addWidget(btn_scale_minus_);
    scale_row->addWidget(scale_spin_, 1);
    scale_row->addWidget(btn_scale_plus_);
    p2lay->addLayout(scale_row);
    // These widgets appear and disappear together, with the back-end. The list has to be filled
    // before the call below, which walks through it.
    scale_widgets_ = {lbl_s, hint_s, scale_spin_, btn_scale_minus_, btn_scale_plus_};
    apply_backend_visibility();

    status2_ = plain_label(QString::fromUtf8(STATUS_UNTESTED), hint_style, this);
    status2_->setObjectName(QStringLiteral("status2"));
    status2_->setWordWrap(true);
    p2lay->addWidget(status2_);
    p2lay->addStretch(1);

    auto* brow = new QHBoxLayout();
    brow->setSpacing(8);
    btn_back_ = page_button(QStringLiteral("← Retour"),
                            QStringLiteral("QPushButton { background: #e2e8f0; border: none; border-radius: 8px; }"
                                           "QPushButton:hover { background: #cbd5e1; }"),
                            this);
    btn_test_ = page_button(QStringLiteral("Ticket test"),
                            QStringLiteral("QPushButton { background: white; border: 1px solid %1; "
                                           "border-radius: 8px; }")
                                .arg(pal::BORDER),
                            this);
    btn_save_ = page_button(QStringLiteral("Enregistrer ✓"),
                            QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                                           "border: none; border-radius: 8px; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(pal::GREEN_MED, pal::GREEN_BORDER),
                            this);
    btn_back_->setObjectName(QStringLiteral("btn_back"));
    btn_test_->setObjectName(QStringLiteral("btn_test"));
    btn_save_->setObjectName(QStringLiteral("btn_save"));
    for (auto* button : {btn_back_, btn_test_, btn_save_}) {
        button->setFixedHeight(42);
        brow->addWidget(button);
    }
    // Saving starts closed; a confirmed test or the "no printer" box opens it.
    btn_save_->setEnabled(false);
    btn_save_->setToolTip(QString::fromUtf8(SAVE_TOOLTIP_UNTESTED));
    p2lay->addLayout(brow);

    // The connections come last, so the values set during construction do not trigger
    // invalidate_printer_test before the status label and the buttons it uses exist.
    connect(chk_no_printer_, &QCheckBox::toggled, this, [this](bool checked) { on_no_printer_toggled(checked); });
    connect(combo_printer_, &QComboBox::currentTextChanged, this, [this] { invalidate_printer_test(); });
    connect(scale_spin_, &QDoubleSpinBox::valueChanged, this, [this] { invalidate_printer_test(); });
    // The spin box holds the result within 0.5 to 2.0: a step up from 2.00 asks for 2.05, stays at
    // 2.00 and emits no change.
    connect(btn_scale_minus_, &QPushButton::clicked, this,
            [this] { scale_spin_->setValue(scale_spin_->value() - scale_spin_->singleStep()); });
    connect(btn_scale_plus_, &QPushButton::clicked, this,
            [this] { scale_spin_->setValue(scale_spin_->value() + scale_spin_->singleStep()); });
    // The current text is passed as the preferred name, so a refresh keeps the selection if that
    // printer is still listed. An empty field falls back on detection.
    connect(btn_ref_, &QPushButton::clicked, this,
            [this] { load_printers(combo_printer_->currentText().toStdString()); });
    connect(btn_test_, &QPushButton::clicked, this, [this] { start_test(QString::fromUtf8(STATUS_TESTING)); });
    connect(btn_back_, &QPushButton::clicked, this, &FirstRunPrinterPage::back_requested);
    connect(btn_save_, &QPushButton::clicked, this, &FirstRunPrinterPage::save_requested);
    declare_enter_default(*this);
}

// Neither lookup can block the page by throwing a standard exception: a failed listing counts as
// no printers, which leaves the default name, and a failed detection just preselects nothing.
void FirstRunPrinterPage::load_printers(const std::optional<std::string>& prefer)
{
    try {
        printers_ = services_.list_printers();
    } catch (const std::exception&) {
        printers_.clear();
    }
    std::optional<std::string> detected;
    // Detection is run only when there is no preferred name, since its answer would not be used
    // otherwise.
    if (!(prefer && !prefer->empty())) {
        try {
            detected = services_.detect_printer();
        } catch (const std::exception&) {
            detected.reset();
        }
    }
    const auto listing = printer_listing(printers_, prefer, detected);

    // Clearing and refilling would emit a text change for passing states, such as an empty field,
    // each of which would re-evaluate Save.
    const QSignalBlocker blocker(combo_printer_);
    combo_printer_->clear();
    for (const auto& name : listing.entries) {
        combo_printer_->addItem(QString::fromStdString(name));
    }
    combo_printer_->setCurrentIndex(listing.current);
    // Re-evaluated here: the current printer may have changed while the list's signals were blocked.
    invalidate_printer_test();
}

std::string FirstRunPrinterPage::current_printer() const
{
    return effective_printer_name(combo_printer_->currentText().toStdString());
}

// Both sides of the comparison in save_allowed are built here, so the name is trimmed and the
// scale rounded in the same way on each.
PrinterTriple FirstRunPrinterPage::current_triple() const
{
    return {current_printer(), rounded_scale(scale_spin_->value()), backend_state_};
}

// The text size is shown in image mode alone. Hidden, the spin box keeps its value, which still
// counts in the triple and in the saved result.
void FirstRunPrinterPage::apply_backend_visibility()
{
    const bool image_mode = backend_state_ == PRINT_BACKEND_GDI;
    for (auto* widget : scale_widgets_) {
        widget->setVisible(image_mode);
    }
}

// Recomputes Save and the status line from the current settings. Despite the name, last_validated_
// is not cleared, which is what lets a return to the confirmed settings reopen Save.
void FirstRunPrinterPage::invalidate_printer_test()
{
    const bool no_printer = chk_no_printer_->isChecked();
    // Ticking "no printer" during a test skips this branch, so Save opens at once without waiting
    // for the printer.
    if (testing_ && !no_printer) {
        btn_save_->setEnabled(false); // the answer of the running test decides
        status2_->setText(QString::fromUtf8(STATUS_TESTING));
        return;
    }
    const bool allowed = save_allowed(no_printer, current_triple(), last_validated_);
    btn_save_->setEnabled(allowed);
    btn_save_->setToolTip(allowed ? QString() : QString::fromUtf8(SAVE_TOOLTIP_UNTESTED));
    if (no_printer) {
        status2_->setText(QString::fromUtf8(STATUS_PRINTING_OFF));
    } else {
        status2_->setText(QString::fromUtf8(allowed ? STATUS_VALIDATED : STATUS_UNTESTED));
    }
}

// The "no printer" box and the Back button are left out on purpose of use: both stay available
// while a test is running.
void FirstRunPrinterPage::set_test_controls_enabled(bool enabled)
{
    for (QWidget* widget : {static_cast<QWidget*>(btn_test_), static_cast<QWidget*>(combo_printer_),
                            static_cast<QWidget*>(btn_ref_), static_cast<QWidget*>(scale_spin_),
                            static_cast<QWidget*>(btn_scale_minus_), static_cast<QWidget*>(btn_scale_plus_)}) {
        widget->setEnabled(enabled);
    }
}

void FirstRunPrinterPage::on_no_printer_toggled(bool checked)
{
    // During a test the controls stay locked whatever the box says, otherwise unticking it would
    // let the user change the printer being tested. on_test_finished sets them from the box once
    // the answer is in.
    if (!testing_) {
        set_test_controls_enabled(!checked);
    }
    invalidate_printer_test();
}

// One test at a time: a call made while one is running is ignored. The settings are copied here,
// on the GUI thread, because the worker must not read widgets.
void FirstRunPrinterPage::start_test(const QString& status_text)
{
    if (testing_) {
        return;
    }
    const auto printer = current_printer();
    const double scale = scale_spin_->value();
    const auto backend = backend_state_;
    testing_ = true;
    set_test_controls_enabled(false);
    btn_save_->setEnabled(false);
    status2_->setText(status_text);

    // The page may be destroyed before the printer answers. The guard then turns null and the
    // answer is dropped; it is tested only in the posted function, on the GUI thread, where the
    // page lives.
    QPointer<FirstRunPrinterPage> guard(this);
    core::run_detached(
        "wizard-test-print",
        [print = services_.print_test, printer, scale, backend, guard = std::move(guard)]() mutable {
            TestPrintResult answer;
            // An exception becomes a failed answer, so the post below is still reached. Without an
            // answer testing_ would stay true, leaving the controls locked and further tests
            // ignored.
            try {
                answer = print(printer, scale, backend);
            } catch (const std::exception& error) {
                answer = {false, error.what()};
            } catch (...) {
                answer = {false, "erreur inconnue"};
            }
            // Posted through the application object rather than the page, which may no longer
            // exist by then.
            core::post_to_gui(QCoreApplication::instance(), [guard = std::move(guard), answer = std::move(answer)] {
                if (guard) {
                    guard->on_test_finished(answer.ok, QString::fromStdString(answer.error.value_or("")));
                }
            });
        });
}

void FirstRunPrinterPage::on_test_finished(bool ok, const QString& err)
{
    // Cleared first, because the image mode retry further down calls start_test, which would
    // return at once if a test still seemed to be running.
    testing_ = false;
    set_test_controls_enabled(!chk_no_printer_->isChecked());
    const auto printer = QString::fromStdString(current_printer());
    if (!ok) {
        // After a failure, only the "no printer" box can keep Save open.
        btn_save_->setEnabled(chk_no_printer_->isChecked());
        status2_->setText(QString::fromUtf8(STATUS_FAILED));
        prompts_.warning(dialog_, QStringLiteral("Erreur d'impression"), test_failure_text(printer, err));
        return;
    }
    // A print call that succeeds does not prove that the ticket is readable, so the user has the
    // final say.
    if (prompts_.ask_yes_no(dialog_, QStringLiteral("Ticket test"),
                            QStringLiteral("Le ticket est-il sorti correctement\n(lisible, accents corrects) ?"))) {
        // The whole triple is kept, and later edits are measured against it.
        last_validated_ = current_triple();
        btn_save_->setEnabled(true);
        btn_save_->setToolTip(QString());
        status2_->setText(QString::fromUtf8(STATUS_VALIDATED));
        return;
    }
    btn_save_->setEnabled(chk_no_printer_->isChecked());
    // The offer is made only from ESC/POS. Accepting switches the back-end before the new test, so
    // a second refusal finds image mode already set, skips the question and ends on the rejected
    // status.
    if (backend_state_ == PRINT_BACKEND_ESCPOS
        && prompts_.ask_yes_no(dialog_, QStringLiteral("Mode Image"),
                               QStringLiteral("Cette imprimante ne comprend peut-être pas le langage ESC/POS.\n\n"
                                              "Essayer le mode Image (compatible avec toutes les imprimantes) ?"))) {
        backend_state_ = std::string(PRINT_BACKEND_GDI);
        apply_backend_visibility();
        start_test(QString::fromUtf8(STATUS_TESTING_IMAGE));
        return;
    }
    status2_->setText(QString::fromUtf8(STATUS_REJECTED));
}

// Makes no check of its own: the calibrated flag simply follows the box, and so relies on Save
// having been opened by a confirmed test. With no printer the name is emptied, yet the scale and
// back-end are still handed over.
void FirstRunPrinterPage::fill_answer(FirstRunResult& result) const
{
    const bool no_printer = chk_no_printer_->isChecked();
    result.ticket_printing_enabled = !no_printer;
    result.printer_name = no_printer ? std::string() : current_printer();
    result.ticket_printer_scale = scale_spin_->value();
    result.ticket_printer_calibrated = !no_printer;
    result.print_backend = backend_state_;
}

} // namespace velmora::ui

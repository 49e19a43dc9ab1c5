#include "ui/first_run/first_run_wizard.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/http.h"
#include "core/integer_division.h"
#include "settings/printer_autodetect.h"
#include "ticket_printer/winspool.h"
#include "ui/first_run/first_run_identification_page.h"
#include "ui/printer/first_run_printer_page.h"
#include "ui/shell/enter_key.h"
#include "ui/shell/field_arrows.h"
#include "ui/shell/message_boxes.h"

namespace velmora::ui {

using namespace settings;
namespace {

namespace pal = wizard_palette;

QString dialog_style()
{
    const QString field = QStringLiteral("padding: 7px 9px; font-size: 12px; border: 1px solid %1; "
                                         "border-radius: 4px; background: white; color: %2;")
                              .arg(pal::BORDER, pal::TEXT_DARK);
    return QStringLiteral("QDialog { background: %1; }"
                          "QLabel { color: %2; font-size: 12px; font-weight: normal; background: transparent; "
                          "border: none; }"
                          "QLineEdit { %3 }"
                          "QLineEdit:focus { border: 1px solid %4; }"
                          "QSpinBox, QDoubleSpinBox { %3 }"
                          "QComboBox { %3 }")
               .arg(pal::BG, pal::TEXT_DARK, field, pal::GREEN_MED)
        + drop_down_arrow_rules(22) + spin_arrow_rules(18);
}

} // namespace

QPoint wizard_centred_position(const QRect& available, const QSize& window)
{
    return {available.left() + core::floor_div(available.width() - window.width(), 2),
            available.top() + core::floor_div(available.height() - window.height(), 2)};
}

FirstRunWizard::FirstRunWizard(std::shared_ptr<const core::HttpClient> http, FirstRunWizardOptions options,
                               QWidget* parent)
    : QDialog(parent), options_(std::move(options))
{
    options_.prompts = options_.prompts.completed();
    if (!options_.exit_program) {
        options_.exit_program = [](int status) { std::exit(status); };
    }

    setWindowTitle(QString::fromUtf8(WIZARD_TITLE));
    setFixedSize(WIZARD_WIDTH, WIZARD_HEIGHT);
    setStyleSheet(dialog_style());

    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* header = new QFrame(this);
    header->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; }").arg(pal::GREEN_DARK));
    header->setFixedHeight(52);
    auto* hlay = new QHBoxLayout(header);
    hlay->setContentsMargins(18, 0, 18, 0);
    step_lbl_ = new QLabel(QString::fromUtf8(STEP_IDENTIFICATION), header);
    step_lbl_->setTextFormat(Qt::PlainText);
    step_lbl_->setStyleSheet(QStringLiteral(
        "color: white; font-size: 14px; font-weight: bold; background: transparent; border: none;"));
    hlay->addWidget(step_lbl_);
    outer->addWidget(header);

    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_, 1);

    const std::string api_url = options_.api_url;
    auto verifier = [http, api_url](long long num_pharma, const std::string& pharmacy_name) {
        return settings::verify_pharmacy(*http, num_pharma, pharmacy_name, api_url);
    };
    page1_ = new FirstRunIdentificationPage(verifier, options_.prompts, this, stack_);
    page2_ = new FirstRunPrinterPage(options_.printers, options_.prompts, this, stack_);
    stack_->addWidget(page1_);
    stack_->addWidget(page2_);
    stack_->setCurrentIndex(0);

    connect(page1_, &FirstRunIdentificationPage::identity_accepted, this, [this] { go_to_printer_page(); });
    connect(page2_, &FirstRunPrinterPage::back_requested, this, [this] { go_back(); });
    connect(page2_, &FirstRunPrinterPage::save_requested, this, [this] { save(); });
    // Enter in a field goes to no button: "Suivant" and "Enregistrer" are clicked.
    declare_enter_default(*this);
}

FirstRunWizard::~FirstRunWizard() = default;

void FirstRunWizard::go_to_printer_page()
{
    step_lbl_->setText(QString::fromUtf8(STEP_PRINTER));
    page2_->load_printers();
    stack_->setCurrentIndex(1);
}

void FirstRunWizard::go_back()
{
    step_lbl_->setText(QString::fromUtf8(STEP_IDENTIFICATION));
    stack_->setCurrentIndex(0);
}

void FirstRunWizard::save()
{
    FirstRunResult answer;
    answer.accepted = true;
    answer.pharmacy_id = page1_->pharmacy_id();
    answer.num_pharma = page1_->num_pharma();
    answer.num_comptoir = page1_->num_comptoir();
    page2_->fill_answer(answer);
    result_ = std::move(answer);
    accept();
}

std::optional<FirstRunResult> FirstRunWizard::run()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(wizard_centred_position(screen->availableGeometry(), size()));
    }
    const int code = exec();
    if (code != QDialog::Accepted || !result_.accepted) {
        options_.exit_program(0);
        return std::nullopt;
    }
    return result_;
}

std::optional<FirstRunResult> run_first_run_setup(std::shared_ptr<const core::HttpClient> http,
                                                  FirstRunWizardOptions options)
{
    if (QCoreApplication::instance() == nullptr) {
        // The program's first window: the application object made here stays for the rest of the run.
        static int argc = 1;
        static char name[] = "velmora_wp";
        static char* argv[] = {name, nullptr};
        static const auto application = std::make_unique<QApplication>(argc, argv);
    }
    FirstRunWizard wizard(std::move(http), std::move(options));
    return wizard.run();
}

settings::LoadConfigSteps program_load_config_steps(std::shared_ptr<const core::HttpClient> http,
                                                    std::string api_url)
{
    settings::LoadConfigSteps steps;
    steps.first_run_setup = [http = std::move(http), api_url = std::move(api_url)] {
        FirstRunWizardOptions options;
        options.api_url = api_url;
        return run_first_run_setup(http, std::move(options));
    };
    steps.first_run_not_saved = [] {
        QMessageBox::warning(nullptr, QStringLiteral("Velmora"), QString::fromUtf8(FIRST_RUN_NOT_SAVED));
    };
    return steps;
}

} // namespace velmora::ui

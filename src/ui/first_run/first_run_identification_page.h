#pragma once

// Page 1 of the first-run wizard: the pharmacy identifier, the pharmacy number and the counter number. "Suivant"
// checks the fields, asks the main server whether the identifier and the number belong together, and lets the
// wizard move on when they do, or, after a network or server error, when the user chooses to go on unverified.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "settings/pharmacy_verification.h"
#include "ui/first_run/first_run_wizard.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velmora::ui {

class FirstRunIdentificationPage final : public QWidget {
    Q_OBJECT

public:
    // Runs the verification (number, identifier) on a worker thread; it must own everything it touches.
    using Verifier
        = std::function<settings::PharmacyVerification(long long num_pharma, const std::string& pharmacy_name)>;

    FirstRunIdentificationPage(Verifier verifier, WizardPrompts prompts, QWidget* dialog, QWidget* parent = nullptr);

    // The fields as saved: trimmed texts and the counter number.
    std::string pharmacy_id() const;
    std::string num_pharma() const;
    int num_comptoir() const;
    // True while a verification runs.
    bool verifying() const { return verifying_; }

    QLineEdit* edit_phid() const { return edit_phid_; }
    QLineEdit* edit_num() const { return edit_num_; }
    QSpinBox* spin_comptoir() const { return spin_comptoir_; }
    QLabel* status_label() const { return status1_; }
    QPushButton* next_button() const { return btn_next_; }

Q_SIGNALS:
    // The identity was confirmed (or accepted unverified): the wizard moves to the printer page.
    void identity_accepted();

private:
    QLineEdit* make_field(QVBoxLayout* parent_lay, const QString& label_text, const QString& placeholder);
    void on_next();
    void on_verified(const settings::PharmacyVerification& answer);
    void set_verifying(bool verifying);

    Verifier verifier_;
    WizardPrompts prompts_;
    QWidget* dialog_ = nullptr;
    bool verifying_ = false;
    QLineEdit* edit_phid_ = nullptr;
    QLineEdit* edit_num_ = nullptr;
    QSpinBox* spin_comptoir_ = nullptr;
    QLabel* status1_ = nullptr;
    QPushButton* btn_next_ = nullptr;
};

} // namespace velmora::ui

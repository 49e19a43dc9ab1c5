#pragma once

// What the chronic-care step panel offers the official-form grafting: the panel widget (its questions in the
// body layout of its only scroll area), the checkboxes of its groups, its scale function and accent colour, a
// replaceable reset entry, and the three maps the grafting attaches (toggles, open inputs, complement inputs).
// The step panel implements it; the maps and the reset entry live here.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "ameli/ameli_types.h"

namespace velmora::ameli::ui {

class OuiNon;

class StepPanelSurface {
public:
    virtual ~StepPanelSurface() = default;

    // The panel widget.
    virtual QWidget& panel() = 0;
    // The checkboxes of each group of `_groups`, in group and question order.
    virtual std::vector<std::vector<QCheckBox*>> group_checkboxes() const = 0;
    // The panel's scale function: a pixel size to a scaled whole size.
    virtual int _s(double px) const = 0;
    // The accent colour of the panel's palette.
    virtual QString accent() const = 0;

    // Runs the reset entry in force; the "Réinitialiser" button and the reset on a change of patient call it.
    void reset() const
    {
        if (reset_entry_) {
            reset_entry_();
        }
    }
    const std::function<void()>& reset_entry() const { return reset_entry_; }
    void set_reset_entry(std::function<void()> entry) { reset_entry_ = std::move(entry); }

    // Attached by the grafting; absent until then.
    std::optional<std::map<QuestionKey, QPointer<OuiNon>>> _ouinon{};
    std::optional<std::map<QuestionKey, QPointer<QLineEdit>>> _ouverts{};
    std::optional<std::map<std::string, QPointer<QLineEdit>>> _complements{};
    // Set once the reset entry also brings back the toggles and empties the open and complement inputs.
    bool reset_etendu = false;

protected:
    StepPanelSurface() = default;
    StepPanelSurface(const StepPanelSurface&) = default;
    StepPanelSurface& operator=(const StepPanelSurface&) = default;

private:
    std::function<void()> reset_entry_{};
};

} // namespace velmora::ameli::ui

#pragma once

// What every side panel opened from the interview menu offers the interview controller, and the factories that
// build each kind. The panels of the interviews, tests, vouchers and renewal enrolment derive from
// InterviewPanel; the controller builds each kind once through its factory, keeps it and reuses it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>
#include <nlohmann/json.hpp>

#include "entretien/contexte_panneau.h"
#include "entretien/interview_spec.h"
#include "entretien/scale.h"

class QLineEdit;

namespace velmora::entretien {

// Single-line inputs of a panel by key.
using SaisiesPanneau = std::map<std::string, QLineEdit*, std::less<>>;

class InterviewPanel : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Reads the context again and fills the fields from it (most panels fill only the empty ones).
    virtual void prefill() = 0;
    // A reopening: panels with a reset rule reset themselves when stale (`_panel_is_stale`), others prefill.
    virtual void reopen_check() { prefill(); }
    // Docks the panel beside the ENTRETIEN tab and shows it.
    virtual void show_next_to(QWidget* handle) = 0;
    // The identity fields by key ("nom", "prenom", "naissance", "age", ...); nothing when the panel has none.
    virtual std::optional<SaisiesPanneau> _fields() const { return std::nullopt; }
    // The official-form complements by key ("num_secu", "regime", ...); empty when the panel has none.
    virtual SaisiesPanneau _complements() const { return {}; }

Q_SIGNALS:
    void closed();
};

// The host's context, completed (InterviewContext).
using ContextProvider = std::function<nlohmann::ordered_json()>;
// One completed form (InterviewResult).
using CompletionCallback = std::function<void(const nlohmann::ordered_json& info)>;
// The pharmacy software's insurance data for (nom, prenom, naissance): {"status", "naissance", "nir",
// "organisme", ...}. Called off the GUI thread by the identity completion; may throw.
using AssuranceProvider =
    std::function<nlohmann::ordered_json(const std::string& nom, const std::string& prenom, const std::string& naissance)>;
// The identity held at the counter (HeldIdentity as {"generation", "nom", "prenom", "naissance"}), or nothing.
using IdentiteProvider = std::function<nlohmann::ordered_json()>;

// The renewal service's counter object: its enrolment entry is offered while it is active.
class TavelleComptoir {
public:
    virtual ~TavelleComptoir() = default;
    virtual bool actif() const = 0;
};

// What a panel's factory receives at its first opening; members a kind does not take are left empty.
struct PanelArgs {
    Scale scale{};
    ContextProvider context_provider{};
    CompletionCallback on_completed{};
    RefProvider ref_provider{};
    std::optional<std::filesystem::path> out_dir{};
    AssuranceProvider assurance_provider{};
    IdentiteProvider identite_provider{};
};

using PanelFactory = std::function<std::unique_ptr<InterviewPanel>(const PanelArgs&)>;

// One factory per kind; an empty factory is a kind this build does not hold (its opening then does nothing).
struct InterviewPanelFactories {
    std::function<std::unique_ptr<InterviewPanel>(const InterviewSpec&, const PanelArgs&)> entretien{};
    PanelFactory mcisaac{};
    PanelFactory cystite{};
    PanelFactory kit_colorectal{};
    PanelFactory bon_grippe{};
    PanelFactory bon_vaccin{};
    std::function<std::unique_ptr<InterviewPanel>(std::shared_ptr<TavelleComptoir>, const PanelArgs&)>
        renouvellement{};
};

} // namespace velmora::entretien

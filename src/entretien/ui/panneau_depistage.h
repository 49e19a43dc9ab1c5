#pragma once

// What the three counter test panels (the cystitis and sore-throat rapid tests, the colorectal screening kit) are
// built from alike: the constructor's arguments held, the window's size, the identity form and its fields by
// key, docking beside the tab, the closing (stamped for the staleness check, then `closed`), the advice box, the
// sheet buttons and the answers' fields. Each panel adds its questions, verdict and document. GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "entretien/fiche_types.h"
#include "entretien/panel_palettes.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"

class QCloseEvent;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace velmora::entretien {

class PanneauDepistage : public InterviewPanel {
    Q_OBJECT

public:
    void show_next_to(QWidget* handle) override;
    std::optional<SaisiesPanneau> _fields() const override;

protected:
    // A frameless window of `largeur` x `hauteur` (before the scale) writing its document into `out_dir`.
    PanneauDepistage(const PanelArgs& args, PanelServices services, std::filesystem::path out_dir, int largeur,
                     int hauteur, QWidget* parent);

    // Stamps `_closed_at` with the clock's time, then emits `closed`.
    void closeEvent(QCloseEvent* event) override;

    // The identity form: one labelled line per field of `champs`, in order (the birth date takes its mask), held
    // in `_saisies`; `espacement` between the rows, `marge` inside each line.
    QFormLayout* _formulaire(std::span<const Champ> champs, int espacement, int marge);
    // The answers' "champs": the non-empty texts of `fiche` for the keys of `champs`, in their order.
    static nlohmann::ordered_json _champs_remplis(std::span<const Champ> champs, const ChampsFiche& fiche);
    // The line of the field `key`; none when the panel has no such field.
    QLineEdit* _saisie(std::string_view key) const;
    // The advice lines, one bullet each, in a box of the palette's background, added to `body`.
    void _encart_conseils(QVBoxLayout* body, std::span<const std::string_view> lignes, const PanelPalette& palette);
    // The footer's "Réinitialiser" (`reinitialiser`) and "Générer la fiche PDF" (`generer`) buttons, each guarded.
    void _boutons_fiche(QHBoxLayout* footer, const PanelPalette& palette, std::function<void()> reinitialiser,
                        std::function<void()> generer);

    const Scale _s;
    const ContextProvider _ctx;
    const CompletionCallback _on_completed;
    const RefProvider _ref_provider;
    const std::filesystem::path _out_dir;
    const PanelServices _services;
    std::vector<std::pair<std::string, QLineEdit*>> _saisies {};
    // When the panel was last closed (the clock's wall time), for the staleness check at reopening.
    std::optional<double> _closed_at {};
};

} // namespace velmora::entretien

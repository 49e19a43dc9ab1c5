#pragma once

// What the voucher panels reach outside themselves, so that tests stand in for each: the warning box, the
// opening and printing of a written voucher, the clock (today's date, the closing time of a panel reset when
// reopened late), where the lookup of the insurance data runs, and the folders. An empty member takes the
// workstation's own (`completer_bons`).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "entretien/ui/panel_messages.h"
#include "entretien/ui/panel_services.h"

namespace velmora::vouchers {

// Runs one lookup off the GUI thread; the work hands its answer back through a guarded queued call.
using LanceurRecherche = std::function<void(std::function<void()> travail)>;

struct BonServices {
    std::shared_ptr<entretien::PanelMessages> messages{};
    entretien::SheetAction open{};
    entretien::SheetAction print{};
    std::shared_ptr<const core::Clock> clock{};
    LanceurRecherche lancer{};
    // The `ameli` folder holding the templates; empty: the one beside the program.
    std::filesystem::path dossier_ameli{};
    // The folder the vouchers go to (made writable, else its per-user fallback); none: the kind's default.
    std::optional<std::filesystem::path> out_dir{};
    // The other-vaccines voucher's prescriber file; none: the standard file.
    std::optional<std::filesystem::path> prescripteur_path{};
};

// `services` with every empty member replaced by the workstation's own: the Qt boxes, open_path and
// print_path, the system clock, one detached thread "bon-grippe-assurance" per lookup, the `ameli` folder
// beside the program.
BonServices completer_bons(BonServices services);

} // namespace velmora::vouchers

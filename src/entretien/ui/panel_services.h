#pragma once

// What the interview and test panels reach outside themselves, so that tests stand in for each of them: the
// message boxes, the opening and printing of a written sheet, the clock (sheet dates, closing times of the
// panels reset when reopened late) and the writers of the test sheets. An empty member takes the
// workstation's own (`completer`).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "entretien/fiche_angine.h"
#include "entretien/fiche_cystite.h"
#include "entretien/fiche_kit_ccr.h"
#include "entretien/ui/panel_messages.h"

class QWidget;

namespace velmora::entretien {

// True when a reader (or the printer) took the sheet. Never throws.
using SheetAction = std::function<bool(const std::string& path, QWidget* parent)>;

template <class Fiche>
using SheetWriter = std::function<std::filesystem::path(const Fiche& data, const std::filesystem::path& out_dir)>;

struct PanelServices {
    std::shared_ptr<PanelMessages> messages{};
    SheetAction open{};
    SheetAction print{};
    std::shared_ptr<const core::Clock> clock{};
    SheetWriter<FicheMcIsaac> mcisaac_pdf{};
    SheetWriter<FicheCystite> cystite_pdf{};
    SheetWriter<FicheKitCcr> kit_ccr_pdf{};
};

// `services` with every empty member replaced by the workstation's own: the Qt boxes, open_path and
// print_path over this workstation (with the "PDF enregistré" box), the system clock and the real sheets.
PanelServices completer(PanelServices services);

} // namespace velmora::entretien

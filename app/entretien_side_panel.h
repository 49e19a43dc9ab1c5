#pragma once
// The interview controller as a side panel of the counter program: its tab, menu and panels, fed by the running
// state (switches, served links), the settings file (the tab's saved top) and what the program hands over: the
// counter's prefill context, the completion report, the check-up link, the insurance lookup, the held identity
// and the record fingerprint.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/program_objects.h"
#include "app/side_panels.h"
#include "entretien/ui/entretien_controller_full.h"
#include "counter/hds/hds_accompaniments.h"
#include "vouchers/identite_tenue.h"

namespace velmora::app {

// What the controller needs of the program beyond the side-panel context; an empty member leaves that source
// out (no host context, no forwarding, no check-up link, no lookup in the pharmacy software, no held identity).
struct EntretienHostSources {
    entretien::ContextProvider context_provider{};
    entretien::CompletionCallback on_completed{};
    std::function<std::string()> bilan_url_provider{};
    entretien::AssuranceProvider assurance_provider{};
    std::shared_ptr<vouchers::IdentiteTenue> identite_tenue{};
    entretien::RefProvider ref_provider{};
    // Folder of the opioid interview's sheets; nothing: its default folder.
    std::optional<std::filesystem::path> out_dir{};
    // The renewal client as the menu sees it (`EntretienController.tavelle`).
    std::shared_ptr<entretien::TavelleComptoir> tavelle{};
    entretien::InterviewPanelFactories panels{};
    // The patient's accompaniment cycle and evaluation gaps on the health-data server (GUI thread).
    entretien::CycleProvider cycle_provider{};
    entretien::GapsProvider gaps_provider{};
    // What the chronic-care step panels reach: the molecule sheets and the form engine (null: none), the boxes,
    // opening and printing (empty: the workstation's own) and the sheet writer (empty: build_step_pdf).
    entretien::StepPanelServices step_services{};
};

// The health-data server's gaps of an evaluation as the chronic-care flow reads them.
entretien::EvaluationGaps evaluation_gaps(const counter::GapsAnswer& answer);

// The program's sources over its objects: the prefill context (`_entretien_context`), each completed form counted
// and recorded (`_report_entretien_done`), the check-up link of the ticket QR, the eligibility server's insurance
// lookup, the identity held for the vouchers, the accompaniment fingerprint under the pharmacy number, the
// patient's accompaniment cycle and gaps, the molecule sheets and the form engine. `objects` must outlive the
// controller.
EntretienHostSources entretien_host_sources(ProgramObjects& objects);

// The factories with each voucher panel given its own insurance lookup (so that its log lines name that voucher)
// in place of the controller's, which the interview and step panels keep.
entretien::InterviewPanelFactories with_voucher_lookups(entretien::InterviewPanelFactories factories,
                                                        entretien::AssuranceProvider flu_voucher,
                                                        entretien::AssuranceProvider vaccine_voucher);

// The controller's options from the side-panel context and the program's sources.
entretien::EntretienControllerOptions entretien_options(const SidePanelContext& context, EntretienHostSources sources);

// The factory that build_side_panels calls: the controller with the chronic-care flow, and its tab getter.
std::function<SidePanel<ui::InterviewTabController>(const SidePanelContext&)>
entretien_side_panel_factory(EntretienHostSources sources);

} // namespace velmora::app

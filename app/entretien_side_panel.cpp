#include "app/entretien_side_panel.h"

#include "entretien/ui/panel_factories.h"
#include "vouchers/ui/bon_factories.h"
#include "renewal/ui/renouvellement_factories.h"
#include "counter/eligibility/insurance_lookup.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/station/interview_report.h"

namespace velmora::app {

namespace {

// The insurance lookup as a form's provider, its log lines tagged with the form that asks.
entretien::AssuranceProvider insurance_for(std::shared_ptr<const counter::InsuranceLookup> insurance,
                                           std::string_view asker)
{
    return [insurance = std::move(insurance), asker](const std::string& nom, const std::string& prenom,
                                                     const std::string& naissance) {
        return nlohmann::ordered_json(insurance->assurance(nom, prenom, naissance, asker));
    };
}

} // namespace

entretien::InterviewPanelFactories with_voucher_lookups(entretien::InterviewPanelFactories factories,
                                                        entretien::AssuranceProvider flu_voucher,
                                                        entretien::AssuranceProvider vaccine_voucher)
{
    const auto own_lookup = [](entretien::PanelFactory voucher, entretien::AssuranceProvider lookup) {
        return entretien::PanelFactory([voucher = std::move(voucher), lookup = std::move(lookup)](
                                           const entretien::PanelArgs& args) -> std::unique_ptr<entretien::InterviewPanel> {
            entretien::PanelArgs own = args;
            own.assurance_provider = lookup;
            return voucher ? voucher(own) : nullptr;
        });
    };
    factories.bon_grippe = own_lookup(std::move(factories.bon_grippe), std::move(flu_voucher));
    factories.bon_vaccin = own_lookup(std::move(factories.bon_vaccin), std::move(vaccine_voucher));
    return factories;
}

EntretienHostSources entretien_host_sources(ProgramObjects& objects)
{
    // The statistics, the health-data records and the insurance lookup run on one-shot threads: every source
    // holds a share of the objects.
    const auto state = objects.running;
    const auto report = std::make_shared<const counter::InterviewReportServices>(counter::interview_report_services(
        objects.share(*objects.usage_stats), objects.share(objects.patient_state),
        objects.share(*objects.hds_interview_records), objects.share(*objects.hds_refusals),
        [state] { return state->identity().num_pharma; }));
    const auto context = objects.share(*objects.interview_context);
    const auto checkup_qr = objects.share(*objects.checkup_qr);
    const auto insurance = objects.share(*objects.insurance);
    const auto accompaniments = objects.share(*objects.hds_accompaniments);
    return EntretienHostSources{
        .context_provider = [context] { return context->_entretien_context(); },
        .on_completed = [report](const nlohmann::ordered_json& info) { counter::report_entretien_done(info, *report); },
        .bilan_url_provider = [checkup_qr] { return checkup_qr->bilan_prevention_url(); },
        // The interview and step panels' lookup; each voucher asks with its own below.
        .assurance_provider = insurance_for(insurance, counter::INSURANCE_FOR_INTERVIEW),
        .identite_tenue = objects.bon_grippe_identite,
        .ref_provider = [state](const std::string& nom, const std::string& prenom, const std::string& naissance) {
            return counter::hds_accomp_patient_ref(state->identity().num_pharma, nom, prenom, naissance);
        },
        .tavelle = std::make_shared<renewal::TavelleComptoirClient>(objects.renouv_comptoir),
        .panels = with_voucher_lookups(
            renewal::avec_panneau_renouvellement(vouchers::avec_panneaux_bons(entretien::avec_panneaux_entretien({}),
                                               {.dossier_ameli = objects.context.bundle_dir.empty()
                                                                     ? std::filesystem::path()
                                                                     : objects.context.bundle_dir / "ameli"})),
            insurance_for(insurance, counter::INSURANCE_FOR_VOUCHER),
            insurance_for(insurance, counter::INSURANCE_FOR_VACCINE_VOUCHER)),
        .cycle_provider = [accompaniments](const std::string& key) { return accompaniments->cycle_provider(key); },
        .gaps_provider = [accompaniments](const std::string& key) {
            return evaluation_gaps(accompaniments->gaps_provider(key));
        },
        .step_services = {.fiches = objects.molecule_fiches.get(), .ameli = objects.ameli_fiches.get()},
    };
}

entretien::EvaluationGaps evaluation_gaps(const counter::GapsAnswer& answer)
{
    return entretien::EvaluationGaps{.gaps = answer.gaps, .gap_items = answer.labels};
}

entretien::EntretienControllerOptions entretien_options(const SidePanelContext& context, EntretienHostSources sources)
{
    counter::StationState* const state = context.state;
    settings::ConfigStore* const config = context.config;
    entretien::EntretienControllerOptions options{
        .context_provider = std::move(sources.context_provider),
        .out_dir = std::move(sources.out_dir),
        .save_y = [config](int y) {
            if (config != nullptr) {
                config->save_entretien_handle_y(y);
            }
        },
        .load_y = [config]() -> std::optional<double> {
            if (config == nullptr) {
                return std::nullopt;
            }
            const auto y = config->load_entretien_handle_y();
            return y ? std::optional<double>(static_cast<double>(*y)) : std::nullopt;
        },
        .ovela_handle_getter = context.ovela_handle,
        .on_completed = std::move(sources.on_completed),
        .bilan_url_provider = std::move(sources.bilan_url_provider),
        .interview_enabled_provider = [state](const std::string& key) {
            return state == nullptr || interview_enabled(*state, key);
        },
        .orthese_genou_url_provider = [state] { return state == nullptr ? std::string() : orthese_genou_url_provider(*state); },
        .assurance_provider = std::move(sources.assurance_provider),
        .bon_grippe_identite_provider = {},
        .mad_url_provider = [state] { return state == nullptr ? std::string() : mad_url_provider(*state); },
        .panels = std::move(sources.panels),
    };
    // The other-vaccines voucher is part of this program: there is nothing to load before offering it.
    options.preparer_bon_vaccin = [] {};
    if (sources.identite_tenue) {
        options.bon_grippe_identite_provider = [tenue = sources.identite_tenue]() -> nlohmann::ordered_json {
            const auto held = tenue->courante();
            return held ? held->to_json() : nlohmann::ordered_json::object();
        };
    }
    return options;
}

std::function<SidePanel<ui::InterviewTabController>(const SidePanelContext&)>
entretien_side_panel_factory(EntretienHostSources sources)
{
    return [sources = std::move(sources)](const SidePanelContext& context) {
        auto controller
            = std::make_unique<entretien::EntretienControllerFull>(entretien_options(context, sources), sources.step_services);
        controller->set_ref_provider(sources.ref_provider);
        controller->set_cycle_provider(sources.cycle_provider);
        controller->set_gaps_provider(sources.gaps_provider);
        controller->tavelle = sources.tavelle;
        entretien::EntretienControllerFull* const raw = controller.get();
        SidePanel<ui::InterviewTabController> panel;
        panel.handle = [raw]() -> QWidget* { return raw->handle(); };
        panel.controller = std::move(controller);
        return panel;
    };
}

} // namespace velmora::app

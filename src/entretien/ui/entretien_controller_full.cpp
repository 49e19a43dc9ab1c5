#include "entretien/ui/entretien_controller_full.h"

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "entretien/entretien_log.h"
#include "entretien/step_specs.h"
#include "platform/url_opener.h"

// The chronic-care flow in front of the interview controller: menu entries, step menu, theme choice, the step
// panels and their cache keys, the evaluation gaps and the themes covered.

namespace velmora::entretien {

namespace {

StepPanelServices with_defaults(StepPanelServices steps)
{
    steps.panel = completer(std::move(steps.panel));
    if (!steps.open_url) {
        steps.open_url = [opener = platform::make_url_opener()](const std::string& url) { opener->open_url(url); };
    }
    return steps;
}

QString label_q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `body` behind the exception barrier: a click never lets an error reach the event loop.
std::function<void()> guarded(const char* name, std::function<void()> body)
{
    return [name, body = std::move(body)] { core::run_guarded(name, body, log()); };
}

} // namespace

EntretienControllerFull::EntretienControllerFull(EntretienControllerOptions options, StepPanelServices steps)
    : EntretienController(std::move(options)), _steps(with_defaults(std::move(steps)))
{
}

EntretienControllerFull::~EntretienControllerFull() = default;

// ---- the menus ---------------------------------------------------------------------------------------------

std::vector<ChooserOption> EntretienControllerFull::_chooser_options()
{
    std::vector<ChooserOption> options = EntretienController::_chooser_options();
    for (ChooserOption& option : _accompagnement_options()) {
        options.push_back(std::move(option));
    }
    return options;
}

std::vector<ChooserOption> EntretienControllerFull::_accompagnement_options()
{
    std::vector<ChooserOption> options;
    for (const auto& [key, label] : ACCOMP_MENU) {
        const std::string kind(key);
        if (!_interview_enabled(kind)) {
            continue;
        }
        options.push_back(ChooserOption{
            .label = label_q(label),
            .palette = pal_by_key(kind),
            .cb = guarded("EntretienControllerFull._choose_step", [this, kind] { _choose_step(kind); }),
            .section = "entretiens",
        });
    }
    return options;
}

nlohmann::json EntretienControllerFull::_cycle_state(const std::string& key)
{
    if (!_cycle_provider) {
        return nlohmann::json::object();
    }
    try {
        nlohmann::json state = _cycle_provider(key);
        return state.is_object() ? state : nlohmann::json::object();
    } catch (const std::exception& error) {
        log()->debug("[ENTRETIEN] cycle_provider error: {}", core::capped_for_log(error.what()));
        return nlohmann::json::object();
    }
}

void EntretienControllerFull::_choose_step(const std::string& key)
{
    if (chooser() != nullptr) {
        chooser()->close();
    }
    const PanelPalette& palette = pal_by_key(key);
    const CycleMarks marks = cycle_marks(_cycle_state(key));
    std::vector<ChooserOption> options;
    for (const StepEntry& step : step_entries(key)) {
        const int num = step.num;
        options.push_back(ChooserOption{
            .label = label_q(decorate_step(step.label, num, marks.done, marks.next)),
            .palette = palette,
            .cb = guarded("EntretienControllerFull._open_entretien", [this, key, num] { _open_entretien(key, num); }),
        });
    }
    if (!_step_chooser) {
        _step_chooser = std::make_unique<EntretienChooser>(scale());
    }
    _step_chooser->set_options(options);
    _step_chooser->show_next_to(handle());
}

// ---- the steps ---------------------------------------------------------------------------------------------

std::unique_ptr<StepPanel> EntretienControllerFull::_step_panel(const std::string& key, int num, StepSpec step,
                                                                std::vector<std::string> reminders,
                                                                std::vector<std::string> themes)
{
    StepPanelArgs args;
    args.reminder_lines = std::move(reminders);
    args.themes = std::move(themes);
    args.scale = scale();
    args.context_provider = context_provider();
    args.on_completed = on_completed();
    args.cycle_provider = _cycle_provider;
    args.ref_provider = ref_provider();
    return std::make_unique<StepPanel>(key, num, std::move(step), std::move(args), _steps);
}

void EntretienControllerFull::_open_entretien(const std::string& key, int num)
{
    if (_step_chooser) {
        _step_chooser->close();
    }
    if (!has_themes(key)) {
        _show_panel(step_panel_key(key, num), [this, &key, num] {
            return _step_panel(key, num, build_fixed_step(_steps.ameli, key, num), {}, {});
        });
        return;
    }
    if (num == 1) {
        _show_panel(step_panel_key(key, 1),
                    [this, &key] { return _step_panel(key, 1, build_eval_step(_steps.ameli, key), {}, {}); });
        return;
    }
    if (_etape_ameli(_steps.ameli, key, num)) {
        // The official form decides the questions: the gaps, in the order of their keys, without a choice.
        const std::set<std::string> gaps = _eval_gaps(key).gaps;
        _open_thematic(key, num, std::vector<std::string>(gaps.begin(), gaps.end()));
        return;
    }
    const std::set<std::string> recommended = _eval_gaps(key).gaps;
    const std::set<std::string> done = num == 3 ? covered(key, _patient_ref()) : std::set<std::string>{};
    auto on_open = [this, key, num](const std::vector<std::string>& themes) {
        guarded("EntretienControllerFull._open_thematic", [this, &key, num, &themes] {
            _open_thematic(key, num, themes);
        })();
    };
    if (_picker) {
        _picker->close();
    }
    _picker = std::make_unique<ThemePicker>(key, num, recommended, done, scale(), std::move(on_open),
                                            _steps.panel.messages);
    _picker->show_next_to(handle());
}

void EntretienControllerFull::_open_thematic(const std::string& key, int num, const std::vector<std::string>& themes)
{
    StepSpec step = build_thematic_step(_steps.ameli, key, themes, num);
    const std::map<std::string, std::string> gap_items = _eval_gaps(key).gap_items;
    std::vector<std::string> reminders = reminder_lines(themes, gap_items);
    _covered[{key, _patient_ref()}].insert(themes.begin(), themes.end());
    InterviewPanel* const shown
        = replace_panel(thematic_panel_key(key, num, themes), _step_panel(key, num, std::move(step), std::move(reminders), themes));
    _montrer(shown);
}

void EntretienControllerFull::_show_panel(const std::string& panel_key,
                                          const std::function<std::unique_ptr<StepPanel>()>& factory)
{
    InterviewPanel* shown = panel(panel_key);
    if (shown != nullptr) {
        shown->prefill();
    } else {
        shown = cache_panel(panel_key, factory());
    }
    if (shown != nullptr) {
        _montrer(shown);
    }
}

EvaluationGaps EntretienControllerFull::_eval_gaps(const std::string& key)
{
    if (_gaps_provider) {
        try {
            return _gaps_provider(key);
        } catch (const std::exception& error) {
            log()->debug("[ENTRETIEN] gaps_provider error: {}", core::capped_for_log(error.what()));
        }
    }
    const auto* evaluation = dynamic_cast<const StepPanel*>(panel(step_panel_key(key, 1)));
    if (evaluation == nullptr) {
        return {};
    }
    return gaps_from_ticks(key, evaluation->eval_bools());
}

std::string EntretienControllerFull::_patient_ref() const
{
    try {
        return core::py_text_unless_none(_contexte(), "patient_ref");
    } catch (const std::exception&) {
        return {};
    }
}

std::set<std::string> EntretienControllerFull::covered(const std::string& key, const std::string& patient_ref) const
{
    const auto found = _covered.find({key, patient_ref});
    return found == _covered.end() ? std::set<std::string>{} : found->second;
}

void EntretienControllerFull::stop()
{
    try {
        if (_step_chooser) {
            _step_chooser->close();
        }
        if (_picker) {
            _picker->close();
        }
    } catch (...) {
        // Closing the flow's windows is best effort: the base's stop runs whatever happened here.
    }
    EntretienController::stop();
}

} // namespace velmora::entretien

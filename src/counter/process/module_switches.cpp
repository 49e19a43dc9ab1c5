/*
 * Decides what this counter may show, from module and interview switches that are replaced while
 * the program runs. The free functions hold the rules and work on the map or struct handed to
 * them; the ModuleSwitches methods of the same names lock the mutex and pass in the shared
 * members. A served value is converted to a map before the lock is taken, so one that is not an
 * object leaves the switches untouched.
 */
#include "counter/process/module_switches.h"

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"

namespace velmora::counter {

bool module_poste(const ModuleMap& modules, std::string_view mod)
{
    const auto it = modules.find(mod);
    return it == modules.end() || it->second;
}

std::optional<std::string> module_du_declencheur(std::string_view trigger_category)
{
    if (trigger_category == TRIGGER_CATEGORY_COUPON) {
        return std::nullopt;
    }
    if (trigger_category == TRIGGER_CATEGORY_PREGNANCY) {
        return std::string(MODULE_ENTRETIENS);
    }
    // A category without a branch above lands here, so a new kind of trigger is cut together with
    // the substitutions until it gets its own.
    return std::string(MODULE_SUBSTITUTIONS);
}

bool declencheur_autorise(const ModuleMap& modules, std::string_view trigger_category)
{
    const auto mod = module_du_declencheur(trigger_category);
    // No module means no switch to ask: a coupon passes even when the map cuts all three modules.
    return !mod || module_poste(modules, *mod);
}

bool any_entretien_visible(const InterviewSwitches& switches)
{
    if (switches.entretien_enabled || switches.femme_enceinte_enabled || switches.orthese_genou_enabled
        || switches.mad_enabled) {
        return true;
    }
    return std::any_of(switches.accompaniment_interviews_enabled.begin(),
        switches.accompaniment_interviews_enabled.end(), [](const auto& entry) { return entry.second; });
}

std::optional<ModuleMap> served_modules(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    // An empty object gives an empty map, not nullopt; applied, it turns every module back on.
    ModuleMap modules;
    for (const auto& [name, on] : value.items()) {
        modules[name] = core::switch_value(on);
    }
    return modules;
}

std::string modules_coupes_text(const ModuleMap& modules)
{
    std::vector<std::string> cut;
    for (const auto& [name, on] : modules) {
        if (!on) {
            cut.push_back(name);
        }
    }
    // The map is ordered by byte value, which for UTF-8 is code point order: the list is already sorted.
    return cut.empty() ? std::string("aucun") : core::py_list_text(cut);
}

ModuleMap ModuleSwitches::modules() const
{
    const std::lock_guard lock(mutex_);
    return modules_;
}

bool ModuleSwitches::apply_modules(const nlohmann::json& value)
{
    auto received = served_modules(value);
    if (!received) {
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        // Contents are compared, not effects: {"entretiens": true} differs from {} and counts as a
        // change.
        if (*received == modules_) {
            return false;
        }
        // Copied, not moved: the log line below still reads it, after the lock is released.
        modules_ = *received;
    }
    core::logger("velmora")->info("[SETTINGS] modules coupés sur ce comptoir = {}",
                                  core::capped_for_log(modules_coupes_text(*received)));
    return true;
}

bool ModuleSwitches::module_poste(std::string_view mod) const
{
    const std::lock_guard lock(mutex_);
    // Qualified because the bare name would find this one-argument member and hide the free
    // function.
    return counter::module_poste(modules_, mod);
}

bool ModuleSwitches::declencheur_autorise(std::string_view trigger_category) const
{
    const std::lock_guard lock(mutex_);
    return counter::declencheur_autorise(modules_, trigger_category);
}

InterviewSwitches ModuleSwitches::interviews() const
{
    const std::lock_guard lock(mutex_);
    return interviews_;
}

void ModuleSwitches::set_interviews(InterviewSwitches switches)
{
    const std::lock_guard lock(mutex_);
    interviews_ = std::move(switches);
}

bool ModuleSwitches::any_entretien_visible() const
{
    const std::lock_guard lock(mutex_);
    return counter::any_entretien_visible(interviews_);
}

} // namespace velmora::counter

#include "counter/hds/hds_accompaniments.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include <QString>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/hds/hds_log.h"

namespace velmora::counter {

namespace {

std::string category_of(const nlohmann::json& item)
{
    return core::py_text_if_truthy(item, "category");
}

bool recently_billed(const nlohmann::json& item)
{
    return core::truthy(core::member_or_null(item, "act_billed_recently"));
}

std::string without_suffix(std::string text, std::string_view suffix)
{
    if (text.ends_with(suffix)) {
        text.resize(text.size() - suffix.size());
    }
    return text;
}

std::optional<nlohmann::json> first_state_of(const std::vector<nlohmann::json>& states, const std::string& key)
{
    for (const auto& state : states) {
        if (core::py_text_if_truthy(state, "interview_key") == key) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<nlohmann::json> accompaniment_states(const nlohmann::json& answer)
{
    const nlohmann::json& list = core::member_or_null(answer, "accompaniments");
    if (!core::truthy(list)) {
        return {};
    }
    if (!list.is_array()) {
        throw std::invalid_argument("\"accompaniments\" n'est pas une liste");
    }
    std::vector<nlohmann::json> states;
    for (const auto& state : list) {
        if (!state.is_object()) {
            throw std::invalid_argument("un état de cycle n'est pas un objet");
        }
        states.push_back(state);
    }
    return states;
}

std::map<std::string, nlohmann::json> cycle_states_by_key(const std::vector<nlohmann::json>& states)
{
    std::map<std::string, nlohmann::json> by_key;
    for (const auto& state : states) {
        if (std::string key = core::py_text_if_truthy(state, "interview_key"); !key.empty()) {
            by_key[std::move(key)] = state;
        }
    }
    return by_key;
}

std::string accomp_key_from_category(const nlohmann::json& category)
{
    const std::string text = core::py_text_if_truthy(category);
    const std::string rest = text.size() > 7 ? text.substr(7) : std::string();
    std::string key = QString::fromStdString(rest).toLower().toStdString();
    key = without_suffix(std::move(key), "_lc");
    return without_suffix(std::move(key), "_autres");
}

bool is_accompaniment_item(const nlohmann::json& item)
{
    return category_of(item).starts_with(ACCOMP_CATEGORY_PREFIX);
}

std::vector<nlohmann::json> without_recently_billed(const std::vector<nlohmann::json>& eligibilities)
{
    std::vector<nlohmann::json> kept;
    for (const auto& item : eligibilities) {
        if (!recently_billed(item)) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::vector<nlohmann::json> arbitrate_accompaniments(
    const std::vector<nlohmann::json>& eligibilities, const std::map<std::string, nlohmann::json>& states)
{
    std::vector<nlohmann::json> kept;
    for (const auto& item : eligibilities) {
        if (!is_accompaniment_item(item)) {
            kept.push_back(item);
            continue;
        }
        const auto found = states.find(accomp_key_from_category(core::member_or_null(item, "category")));
        if (found == states.end()) {
            if (!recently_billed(item)) {
                kept.push_back(item);
            }
            continue;
        }
        const nlohmann::json& state = found->second;
        const nlohmann::json& status = core::member_or_null(state, "status");
        if (status.is_string() && status == "completed" && !core::truthy(core::member_or_null(state, "renewable"))) {
            continue;
        }
        if (!core::truthy(core::member_or_null(state, "due"))) {
            continue;
        }
        const nlohmann::json& next_step = core::member_or_null(state, "next_step");
        const nlohmann::json& n_steps = core::member_or_null(state, "n_steps");
        if (!core::truthy(next_step) || !core::truthy(n_steps)) {
            kept.push_back(item);
            continue;
        }
        nlohmann::json relabelled = item;
        relabelled["next_step"] = next_step;
        relabelled["label"] = core::qt_trimmed_utf8(core::py_text_if_truthy(item, "label") + " — entretien "
                                                    + core::py_text_if_truthy(next_step) + "/"
                                                    + core::py_text_if_truthy(n_steps) + " à programmer");
        kept.push_back(std::move(relabelled));
    }
    return kept;
}

nlohmann::ordered_json accompaniment_check_body(const std::string& num_pharma, const std::string& patient_ref,
                                                const std::optional<std::vector<std::string>>& keys,
                                                const std::optional<std::vector<identity::FingerprintAlias>>& aliases,
                                                const std::optional<nlohmann::json>& seances_lgo)
{
    nlohmann::ordered_json body;
    body["num_pharma"] = num_pharma;
    body["patient_ref"] = patient_ref;
    body["interview_keys"] = keys ? nlohmann::ordered_json(*keys) : nlohmann::ordered_json(nullptr);
    body["ref_aliases"] = aliases ? nlohmann::ordered_json(*aliases) : nlohmann::ordered_json(nullptr);
    body["seances_lgo"] = seances_lgo ? nlohmann::ordered_json(*seances_lgo) : nlohmann::ordered_json(nullptr);
    body["source"] = "wp";
    return body;
}

std::map<std::string, std::string> gap_labels(
    const std::set<std::string>& gaps, const std::string& key, const EvalItemsLookup& eval_items)
{
    std::map<std::string, std::string> labels;
    if (gaps.empty() || !eval_items) {
        return labels;
    }
    try {
        for (const auto& item : eval_items(key)) {
            if (item.theme && gaps.contains(*item.theme)) {
                labels[*item.theme] = item.text;
            }
        }
    } catch (const std::exception&) {
        // A kind without an evaluation list: its gaps simply have no text.
    }
    return labels;
}

void LgoSeancesMemory::set(const std::string& patient_ref, const nlohmann::json& block)
{
    const std::lock_guard lock(mutex_);
    by_ref_.clear();
    if (!patient_ref.empty() && block.is_object() && !block.empty()) {
        by_ref_[patient_ref] = block;
    }
}

std::optional<nlohmann::json> LgoSeancesMemory::get(const std::string& patient_ref) const
{
    const std::lock_guard lock(mutex_);
    const auto found = by_ref_.find(patient_ref);
    return found == by_ref_.end() ? std::nullopt : std::optional<nlohmann::json>(found->second);
}

HdsAccompaniments::HdsAccompaniments(std::shared_ptr<HdsClient> client, std::shared_ptr<ResolutionMemory> resolutions,
                                     AccompanimentSources sources)
    : client_(std::move(client))
    , resolutions_(resolutions ? std::move(resolutions) : std::make_shared<ResolutionMemory>())
    , sources_(std::move(sources))
{
}

void HdsAccompaniments::set_lgo_seances(const std::string& patient_ref, const nlohmann::json& block)
{
    seances_.set(patient_ref, block);
}

std::vector<nlohmann::json> HdsAccompaniments::check(const std::string& patient_ref,
                                                     const std::optional<std::vector<std::string>>& keys,
                                                     const std::optional<std::vector<identity::FingerprintAlias>>& aliases,
                                                     bool interactif) const
{
    return check_within(patient_ref, keys, aliases, interactif, std::nullopt);
}

std::vector<nlohmann::json> HdsAccompaniments::check_within(
    const std::string& patient_ref, const std::optional<std::vector<std::string>>& keys,
    const std::optional<std::vector<identity::FingerprintAlias>>& aliases, bool interactif,
    std::optional<double> budget_seconds) const
{
    try {
        const std::string api_key = client_->api_key();
        if (api_key.empty() || patient_ref.empty()) {
            return {};
        }
        const std::string sent = resolutions_->lookup(patient_ref).value_or(patient_ref);
        // The block of the patient at the counter goes along even when the memory sends another record's
        // fingerprint: it is the same person's history in the pharmacy software.
        std::optional<nlohmann::json> seances = seances_.get(sent);
        if (!seances && sent != patient_ref) {
            seances = seances_.get(patient_ref);
        }
        const auto body = accompaniment_check_body(client_->station().num_pharma, sent, keys, aliases, seances);
        core::HttpTimeouts timeouts = sources_.check_timeouts;
        if (budget_seconds) {
            if (*budget_seconds <= 0.0) {
                hds_log()->warn("[HDS] check accompagnement indisponible : {}", "délai de l'interface épuisé");
                return {};
            }
            timeouts.connect_seconds = std::min(timeouts.connect_seconds, *budget_seconds);
            timeouts.deadline_seconds
                = std::min(timeouts.deadline_seconds.value_or(core::DEFAULT_DEADLINE_SECONDS), *budget_seconds);
        }
        const core::HttpResponse response
            = client_->send(client_->url(HDS_ACCOMP_CHECK_PATH), body, api_key, timeouts);
        if (budget_seconds) {
            *budget_seconds -= response.elapsed_seconds;
        }
        if (response.error != core::HttpErrorKind::None) {
            hds_log()->warn("[HDS] check accompagnement indisponible : {}", hds_failure_motif(response));
            return {};
        }
        if (response.status != 200) {
            return {};
        }
        const auto answer = response.json();
        if (!answer || !answer->is_object()) {
            throw std::invalid_argument("réponse qui n'est pas un objet JSON");
        }
        static const nlohmann::json no_resolution = nlohmann::json::object();
        const nlohmann::json& resolution = core::member_or_null(*answer, "resolution");
        const std::string reread = appliquer_resolution(*resolutions_, sent,
            resolution.is_object() ? resolution : no_resolution, interactif, sources_.ask);
        if (!reread.empty() && reread != sent) {
            return check_within(reread, keys, std::nullopt, false, budget_seconds);
        }
        return accompaniment_states(*answer);
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] check accompagnement indisponible : {}", core::capped_for_log(error.what()));
        return {};
    }
}

std::map<std::string, nlohmann::json> HdsAccompaniments::cycle_state(
    const std::string& patient_ref, const std::vector<std::string>& categories,
    const std::optional<std::vector<identity::FingerprintAlias>>& aliases) const
{
    std::set<std::string> keys;
    for (const auto& category : categories) {
        if (std::string key = accomp_key_from_category(category); !key.empty()) {
            keys.insert(std::move(key));
        }
    }
    if (keys.empty()) {
        return {};
    }
    return cycle_states_by_key(check(patient_ref, std::vector<std::string>(keys.begin(), keys.end()), aliases));
}

std::vector<nlohmann::json> HdsAccompaniments::apply_accompaniment_cycle(
    const std::vector<nlohmann::json>& eligibilities, const std::string& patient_ref,
    const std::optional<std::vector<identity::FingerprintAlias>>& aliases) const
{
    std::vector<std::string> categories;
    for (const auto& item : eligibilities) {
        if (is_accompaniment_item(item)) {
            categories.push_back(category_of(item));
        }
    }
    if (categories.empty() || patient_ref.empty()) {
        return without_recently_billed(eligibilities);
    }
    return arbitrate_accompaniments(eligibilities, cycle_state(patient_ref, categories, aliases));
}

std::optional<nlohmann::json> HdsAccompaniments::state_on_screen(const std::string& key, bool interactif) const
{
    const auto ref = sources_.current_ref ? sources_.current_ref() : std::nullopt;
    if (!ref || ref->empty()) {
        return std::nullopt;
    }
    std::optional<std::vector<identity::FingerprintAlias>> aliases;
    if (sources_.current_aliases) {
        aliases = sources_.current_aliases();
    }
    return first_state_of(
        check_within(*ref, std::vector<std::string>{key}, aliases, interactif, sources_.gui_lookup_budget_seconds),
        key);
}

nlohmann::json HdsAccompaniments::cycle_provider(const std::string& key) const
{
    try {
        return state_on_screen(key, true).value_or(nlohmann::json::object());
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] check accompagnement indisponible : {}", core::capped_for_log(error.what()));
        return nlohmann::json::object();
    }
}

GapsAnswer HdsAccompaniments::gaps_provider(const std::string& key) const
{
    try {
        const auto state = state_on_screen(key, false);
        if (!state) {
            return {};
        }
        GapsAnswer answer;
        const nlohmann::json& gaps = core::member_or_null(*state, "eval_gaps");
        if (gaps.is_array()) {
            for (const auto& gap : gaps) {
                if (std::string theme = core::py_text_if_truthy(gap); !theme.empty()) {
                    answer.gaps.insert(std::move(theme));
                }
            }
        }
        answer.labels = gap_labels(answer.gaps, key, sources_.eval_items);
        return answer;
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] check accompagnement indisponible : {}", core::capped_for_log(error.what()));
        return {};
    }
}

} // namespace velmora::counter

/*
 * Fills the step panel from the live context and the hosted record, and blanks it again when the
 * patient changes. On a reset the context goes in first and the record only completes fields still
 * blank, so the context wins. The record is read once and kept until the reset drops it. Showing
 * the panel first compares the patient's name and birth date with the signature kept from earlier,
 * and a mismatch triggers the reset. Grafting the official form's controls follows its own order:
 * insert them, prefill them from the record, then watch them for cuts.
 */
#include "entretien/ui/step_panel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "ameli/ameli_fiches.h"
#include "ameli/ui/ameli_panneau.h"
#include "ameli/ui/complements_block.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/panel_support.h"
#include "ui/shell/field_value.h"

namespace velmora::entretien {

namespace {

// A hosted-record value's trimmed text when it is usable (present, not null, empty, zero or false).
std::optional<QString> usable_record_value(const nlohmann::json& map, const std::string& key)
{
    if (!map.is_object() || !map.contains(key)) {
        return std::nullopt;
    }
    const nlohmann::json& value = map.at(key);
    // Stays empty for null, false, a numeric 0, arrays and objects, which all end as nullopt
    // below. The number 12 gives "12" and true gives "True", while the string "0" is kept, since
    // only numbers are compared with zero.
    QString text;
    if (value.is_string()) {
        text = QString::fromStdString(value.get<std::string>());
    } else if (value.is_number() && value != 0) {
        text = QString::fromStdString(value.dump());
    } else if (value.is_boolean() && value.get<bool>()) {
        text = QStringLiteral("True");
    }
    text = text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A provider that throws or answers with something other than an object yields an empty object, so
// prefill can call find() on the result without further checks.
nlohmann::ordered_json read_context(const ContextProvider& provider)
{
    try {
        nlohmann::ordered_json context = provider();
        return context.is_object() ? context : nlohmann::ordered_json::object();
    } catch (const std::exception&) {
        return nlohmann::ordered_json::object();
    }
}

// Lower case and trimming keep a change of capitals or outer spaces from looking like another
// patient. A missing value comes back empty, which the signature code treats as unknown.
std::string lowered_trimmed(const nlohmann::ordered_json& context, const char* key)
{
    const std::optional<QString> value = valeur_contexte(context, key);
    return value ? value->trimmed().toLower().toStdString() : std::string();
}

bool is_blank(const QLineEdit* edit) { return edit->text().trimmed().isEmpty(); }

} // namespace

// Returns the hosted record, asking the provider at most once between two resets. The result is an
// object in every case, possibly empty, so callers can search it directly.
const nlohmann::json& StepPanel::_dossier_hds()
{
    if (_dossier) {
        return *_dossier;
    }
    // Set before the provider is called, so that a failure or an empty answer is remembered too
    // and the provider is not asked again at each refresh.
    _dossier = nlohmann::json::object();
    if (_cycle_provider) {
        try {
            nlohmann::json answer = _cycle_provider(_key);
            if (answer.is_object() && !answer.empty()) {
                _dossier = std::move(answer);
            }
        } catch (const std::exception& error) {
            log()->warn("[ENTRETIEN] dossier HDS illisible : {}", core::capped_for_log(error.what()));
        }
    }
    return *_dossier;
}

// Needs the complement inputs to be on the panel already: it runs after their insertion and again
// on each reset. What has been typed or filled before is kept, as only blank inputs take a record
// value.
void StepPanel::_prefill_complements()
{
    const nlohmann::json& dossier = _dossier_hds();
    const auto it = dossier.find("complements");
    if (it == dossier.end() || !it->is_object() || it->empty() || !StepPanelSurface::_complements) {
        return;
    }
    int count = 0;
    for (const auto& [cle, input] : *StepPanelSurface::_complements) {
        const std::optional<QString> value = usable_record_value(*it, cle);
        if (input && value && is_blank(input)) {
            ui::show_from_start(*input, *value);
            ++count;
        }
    }
    if (count > 0) {
        log()->info("[AMELI] {} complément(s) repris du dossier HDS", count);
    }
}

void StepPanel::_prefill_derniers_champs()
{
    const nlohmann::json& dossier = _dossier_hds();
    const auto it = dossier.find("derniers_champs");
    if (it == dossier.end() || !it->is_object()) {
        return;
    }
    int count = 0;
    for (const auto& [field_key, edit] : _field_edits) {
        const std::optional<QString> value = usable_record_value(*it, field_key);
        if (value && is_blank(edit)) {
            ui::show_from_start(*edit, *value);
            ++count;
        }
    }
    if (count > 0) {
        log()->info("[ENTRETIEN] {} champ(s) repris de l'entretien précédent", count);
        // Both are worked out from the text of the fields just filled, so they are refreshed once
        // after the loop, and only if something changed.
        _update_banner();
        _update_billing();
    }
}

void StepPanel::prefill()
{
    nlohmann::ordered_json context = read_context(_ctx);
    const auto by_interview = context.find("molecule_by_interview");
    // When the context gives molecules per interview, the entry for this panel's key replaces the
    // shared "molecule". With no entry of its own the molecule is blanked, so that another
    // interview's molecule is not shown here.
    if (by_interview != context.end() && by_interview->is_object() && !by_interview->empty()) {
        const std::optional<QString> own = valeur_contexte(*by_interview, _key);
        context["molecule"] = own ? own->toStdString() : std::string();
    }
    for (const auto& [field_key, edit] : _field_edits) {
        remplir_si_vide(edit, context, field_key);
    }
    // A key missing from the context leaves the value stored earlier; only _reset empties the map.
    for (const std::string_view extra : CTX_EXTRAS) {
        if (const std::optional<QString> value = valeur_contexte(context, extra)) {
            _ctx_extras[std::string(extra)] = value->trimmed().toStdString();
        }
    }
    if (const std::optional<QString> ref = valeur_contexte(context, "patient_ref"); ref && _patient_ref.empty()) {
        _patient_ref = ref->toStdString();
    }
    // The signature of the patient the panel was filled for, when none is recorded yet.
    const std::pair<std::string, std::string> signature{lowered_trimmed(context, "nom"), lowered_trimmed(context, "prenom")};
    // A context without last or first name records nothing, which leaves the place free for the
    // first one that names a patient. A signature already present is not replaced here.
    if (!_signature_patient && (!signature.first.empty() || !signature.second.empty())) {
        _signature_patient = signature;
        _signature_naissance = lowered_trimmed(context, "naissance");
    }
    _update_banner();
    _update_billing();
}

// Blanks the inputs and the per-patient state, then fills the panel afresh. The clearing has to
// come first, because the fill steps write only where they find a blank.
void StepPanel::_reset()
{
    for (const auto& [field_key, edit] : _field_edits) {
        edit->clear();
    }
    for (Toggle* toggle : _toggles) {
        toggle->value.reset();
        toggle->btn_oui->setChecked(false);
        toggle->btn_non->setChecked(false);
        toggle->_restyle();
    }
    for (SegSelect* selector : _act) {
        selector->set_value(std::nullopt, true);
    }
    if (_device != nullptr) {
        _device->set_value(std::nullopt, true);
    }
    for (const Group& group : _groups) {
        for (QCheckBox* box : group.boxes) {
            box->setChecked(false);
        }
    }
    for (const auto& [text_key, box] : _txt) {
        box->clear();
    }
    _reported = false;
    _patient_ref.clear();
    // Drops the cached record before the refill; otherwise the two record steps below would put
    // the previous patient's values into the emptied panel.
    _dossier.reset();
    _t0 = _now();
    _ctx_extras.clear();
    prefill();
    _prefill_complements();
    _prefill_derniers_champs();
    _update_banner();
    _recompute_act();
    _update_score();
}

// Compares the patient in the context with the one the panel was filled for. If the context can't
// be read, the panel is left untouched.
void StepPanel::_reinitialiser_si_autre_patient()
{
    nlohmann::ordered_json context;
    try {
        context = _ctx();
    } catch (const std::exception&) {
        return;
    }
    if (!context.is_object()) {
        context = nlohmann::ordered_json::object();
    }
    const std::pair<std::string, std::string> signature{lowered_trimmed(context, "nom"), lowered_trimmed(context, "prenom")};
    const std::string naissance = lowered_trimmed(context, "naissance");
    const bool known = !signature.first.empty() || !signature.second.empty();
    const bool previous_known
        = _signature_patient && (!_signature_patient->first.empty() || !_signature_patient->second.empty());
    // Needs a name on both sides, so going from no patient to a first one, or to an empty context,
    // doesn't wipe the entries.
    const bool other_name = previous_known && known && *_signature_patient != signature;
    // Separates two patients with the same name. It counts only when both birth dates are filled
    // in, as a date that is merely missing proves nothing.
    const bool other_birth = known && !naissance.empty() && !_signature_naissance.empty() && naissance != _signature_naissance;
    if (other_name || other_birth) {
        reset();
    }
    // prefill keeps a signature that is already there, so the new one is stored here. Without
    // this, the next showing would still compare with the previous patient and reset again.
    if (known) {
        _signature_patient = signature;
        _signature_naissance = naissance;
    }
    if (const std::optional<QString> ref = valeur_contexte(context, "patient_ref"); ref && _patient_ref.empty()) {
        _patient_ref = ref->toStdString();
    }
}

void StepPanel::show_next_to(QWidget* handle)
{
    // Done before the panel is placed, so that it doesn't appear with another patient's entries.
    _reinitialiser_si_autre_patient();
    detail::_place_next_to(this, handle, _scale);
    if (_scroll != nullptr) {
        _scroll->verticalScrollBar()->setValue(0);
    }
}

// Adds the official form's controls to a step that has any. An exception stops the graft and is
// logged, and the panel stays usable with what was added up to then.
void StepPanel::_greffer_ameli()
{
    if (!_step.has_ouinon() && !_step.has_ameli()) {
        return;
    }
    if (_services.ameli == nullptr) {
        log()->warn("[AMELI] panneau non adapté : {}", "moteur des fiches officielles indisponible");
        return;
    }
    try {
        if (_step.has_ouinon()) {
            ameli::ui::convertir(*this, *_step.officielle);
        }
        // The keys that need no extra input: those of the context, whatever their value, and those
        // of the panel's own fields.
        std::set<std::string> connu;
        const nlohmann::ordered_json context = _ctx();
        if (context.is_object()) {
            for (const auto& item : context.items()) {
                connu.insert(item.key());
            }
        }
        for (const auto& [field_key, label] : _iv.fields) {
            connu.insert(field_key);
        }
        const std::vector<ameli::ComplementNeed> besoins
            = ameli::complements_a_saisir(*_services.ameli, *_step.officielle, _key, connu);
        // The insertion precedes the two calls below because they work on the inputs found on the
        // panel at that time.
        ameli::ui::inserer_complements(*this, besoins);
        _step.officielle->_complements = besoins;
        _prefill_complements();
        _surveiller_coupes();
    } catch (const std::exception& error) {
        log()->warn("[AMELI] greffe du panneau : {}", core::capped_for_log(error.what()));
    }
}

} // namespace velmora::entretien

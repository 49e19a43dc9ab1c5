#include "counter/bridges/interview_context.h"

#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/memoire_produit.h"
#include "identity/identity_normalise.h"
#include "counter/model/current_operator.h"
#include "counter/model/eligibility_recall.h"
#include "counter/bridges/bon_grippe_memory.h"
#include "counter/hds/hds_accompaniments.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/model/patient_state.h"
#include "vouchers/bon_vaccin.h"

#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora::counter {

namespace {

constexpr const char* MOLECULE_SEPARATOR = " + ";

// A branding text without its surrounding white space; "" when missing or not a text.
std::string branding_text(const nlohmann::json& branding, const char* key)
{
    return core::qt_trimmed_utf8(core::string_or_empty(branding, key));
}

// The interview an eligibility category opens, or "" for any other category.
std::string interview_key_of(const std::string& category)
{
    if (category.starts_with("OPIOID_")) {
        return "opioides";
    }
    if (category.starts_with("ACCOMP_")) {
        return accomp_key_from_category(category);
    }
    return {};
}

} // namespace

InterviewContextProvider::InterviewContextProvider(InterviewContextSources sources) : sources_(std::move(sources)) {}

nlohmann::ordered_json InterviewContextProvider::_accomp_molecules_by_interview() const
{
    EligibilityItems eligibilities = sources_.patient.get_patient_state().eligibilities;
    if (eligibilities.empty()) {
        eligibilities = sources_.recall.recall_eligibilities();
    }

    std::vector<std::pair<std::string, std::vector<std::string>>> by_key;
    for (const nlohmann::json& item : eligibilities) {
        if (!item.is_object()) {
            continue;
        }
        const std::string category
            = core::text_or_json_unless_null(item.value("category", nlohmann::json())).value_or("");
        const std::string molecule
            = core::text_or_json_unless_null(item.value("molecule", nlohmann::json())).value_or("");
        const std::string key = interview_key_of(category);
        if (molecule.empty() || key.empty()) {
            continue;
        }
        auto entry = std::find_if(by_key.begin(), by_key.end(), [&key](const auto& e) { return e.first == key; });
        if (entry == by_key.end()) {
            entry = by_key.insert(by_key.end(), {key, {}});
        }
        if (std::find(entry->second.begin(), entry->second.end(), molecule) == entry->second.end()) {
            entry->second.push_back(molecule);
        }
    }

    nlohmann::ordered_json molecules = nlohmann::ordered_json::object();
    for (const auto& [key, names] : by_key) {
        std::string joined;
        for (const std::string& name : names) {
            joined += (joined.empty() ? "" : MOLECULE_SEPARATOR) + name;
        }
        molecules[key] = joined;
    }
    if (std::string opioide = sources_.opioide_scanne.courant(); !opioide.empty()) {
        molecules["opioides"] = std::move(opioide);
    }
    return molecules;
}

nlohmann::ordered_json InterviewContextProvider::_entretien_context() const
{
    const PatientState state = sources_.patient.get_patient_state();
    const CanonicalIdentity canonique = identite_canonique(
        PatientNames{.label = state.label.value_or(""), .nom = state.nom.value_or(""), .prenom = state.prenom.value_or("")});
    const std::string dob = state.dob.value_or("");
    const nlohmann::json branding = sources_.ticket_branding ? sources_.ticket_branding() : nlohmann::json::object();
    const std::string num_pharma = sources_.num_pharma ? sources_.num_pharma() : std::string();

    nlohmann::ordered_json context = nlohmann::ordered_json::object();
    context["nom"] = canonique.nom;
    context["prenom"] = canonique.prenom;
    context["age"] = state.age ? std::to_string(*state.age) : std::string();
    context["naissance"] = identity::naissance_affichable(QString::fromStdString(dob)).toStdString();
    context["patient_ref"] = hds_accomp_patient_ref(num_pharma, canonique.nom, canonique.prenom, dob).value_or("");
    context["pharmacie"] = branding_text(branding, "ticket_pharmacy_name");
    context["adresse_pharmacie"] = branding_text(branding, "ticket_pharmacy_address");
    context["telephone_pharmacie"] = branding_text(branding, "ticket_pharmacy_phone");
    context["molecule_by_interview"] = _accomp_molecules_by_interview();
    context["vaccin_grippe"] = sources_.vaccin_grippe.vaccin_grippe_courant();
    context["vaccin_autre"] = sources_.vaccin_autre.courant();
    context["operateur"] = sources_.operateur.operateur_courant_code().value_or(nullptr);
    return context;
}

} // namespace velmora::counter

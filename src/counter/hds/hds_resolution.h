#pragma once

// What the counter does with the "resolution" block of an accompaniment check: the health-data server found no
// record under the patient's main fingerprint but one under an alias, and designates it.
// - mode "auto" (a strong alias matched; the record's content was already served): the designation is
//   remembered, so that later reads and the next interview record use that record;
// - mode "confirmation" (only a weak alias matched): only the pharmacist can decide, from the GUI thread; yes
//   attaches the record, anything else keeps the records apart and is remembered as declined.
// Merging two real patients cannot be undone, so every path but an explicit yes leaves the records apart.
//
// The resolution memory lives in memory only (lost at restart) and never holds more than 500 entries. The
// identity shown to the pharmacist comes from the server's answer and appears in the question box only; log
// lines carry the alias kind and the decision, never the identity.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <QString>
#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr std::size_t ACCOMP_RESOLUTION_MAX = 500;

// `_accomp_resolution`: fingerprint sent by the counter -> fingerprint of the record to use instead; an entry
// mapping a fingerprint to itself records a declined proposal. Every member is one indivisible access.
class ResolutionMemory {
public:
    ResolutionMemory() = default;
    ResolutionMemory(const ResolutionMemory&) = delete;
    ResolutionMemory& operator=(const ResolutionMemory&) = delete;

    std::optional<std::string> lookup(const std::string& patient_ref) const;
    // The entry, or the empty text (the "canonical_ref" of an interview record).
    std::string canonical_ref(const std::string& patient_ref) const;
    bool contains(const std::string& patient_ref) const;
    std::size_t size() const;

    // `_memoriser_resolution`: empties the memory when it holds ACCOMP_RESOLUTION_MAX entries or more, then sets
    // the entry (an existing key is overwritten).
    void memorise(const std::string& patient_ref, const std::string& cible);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> entries_;
};

// The texts of the question, or nothing when the resolution's "patient" has neither nom nor prenom.
struct AttachmentQuestion {
    QString text{};
    QString informative_text{};
};
std::optional<AttachmentQuestion> attachment_question(const nlohmann::json& resolution);

inline const QString ATTACHMENT_TITLE = QStringLiteral("Dossier d'accompagnement");
inline const QString ATTACHMENT_YES = QStringLiteral("Oui, même patient");
inline const QString ATTACHMENT_NO = QStringLiteral("Non, nouveau dossier");

// The alias kind of a resolution ("genre"), "?" when it has none: the only detail of a resolution that a log
// line may carry.
std::string resolution_genre(const nlohmann::json& resolution);

// Asks the pharmacist about one resolution; true for yes.
using AttachmentAsker = std::function<bool(const nlohmann::json& resolution)>;

// `_hds_appliquer_resolution`: what to read again after a check sent under `patient_ref`: the designated
// fingerprint after the pharmacist's yes, else the empty text. `interactif` is true only on the GUI thread.
// The question box lives with the widgets (`ui::demander_rattachement_dossier`), which the program passes as
// `ask`; without an asker nobody can answer, which counts as a no.
std::string appliquer_resolution(ResolutionMemory& memory, const std::string& patient_ref,
                                 const nlohmann::json& resolution, bool interactif,
                                 const AttachmentAsker& ask = {});

} // namespace velmora::counter

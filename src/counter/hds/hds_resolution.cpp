#include "counter/hds/hds_resolution.h"

#include <QStringList>

#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_log.h"

namespace velmora::counter {

namespace {

constexpr const char* MODE_AUTO = "auto";
constexpr const char* MODE_CONFIRMATION = "confirmation";

} // namespace

std::string resolution_genre(const nlohmann::json& resolution)
{
    const std::string genre = core::py_text_if_truthy(resolution, "genre");
    return genre.empty() ? "?" : genre;
}

std::optional<std::string> ResolutionMemory::lookup(const std::string& patient_ref) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(patient_ref);
    return found == entries_.end() ? std::nullopt : std::optional(found->second);
}

std::string ResolutionMemory::canonical_ref(const std::string& patient_ref) const
{
    return lookup(patient_ref).value_or(std::string());
}

bool ResolutionMemory::contains(const std::string& patient_ref) const
{
    const std::lock_guard lock(mutex_);
    return entries_.contains(patient_ref);
}

std::size_t ResolutionMemory::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void ResolutionMemory::memorise(const std::string& patient_ref, const std::string& cible)
{
    const std::lock_guard lock(mutex_);
    if (entries_.size() >= ACCOMP_RESOLUTION_MAX) {
        entries_.clear();
    }
    entries_[patient_ref] = cible;
}

std::optional<AttachmentQuestion> attachment_question(const nlohmann::json& resolution)
{
    const nlohmann::json patient = resolution.is_object() ? resolution.value("patient", nlohmann::json::object())
                                                          : nlohmann::json::object();
    QStringList names;
    for (const char* key : {"nom", "prenom"}) {
        const std::string value = core::py_text_if_truthy(patient, key);
        if (!value.empty()) {
            names << QString::fromStdString(value);
        }
    }
    const QString identity_line = names.join(QLatin1Char(' ')).trimmed();
    if (identity_line.isEmpty()) {
        return std::nullopt;
    }
    const std::string naissance = core::py_text_if_truthy(patient, "naissance");
    const QString birth
        = naissance.empty() ? QString() : QStringLiteral("\nné(e) le %1").arg(QString::fromStdString(naissance));
    return AttachmentQuestion{
        .text = QStringLiteral("Un dossier d'accompagnement existe pour :\n\n%1%2").arg(identity_line, birth),
        .informative_text = QStringLiteral("L'identité saisie ne correspond pas exactement. S'agit-il du même "
                                           "patient ?\n« Oui » reprend son historique ; « Non » ouvre un nouveau "
                                           "dossier."),
    };
}

std::string appliquer_resolution(ResolutionMemory& memory, const std::string& patient_ref,
                                 const nlohmann::json& resolution, bool interactif, const AttachmentAsker& ask)
{
    const std::string mode = core::py_text_if_truthy(resolution, "mode");
    const std::string designated = core::py_text_if_truthy(resolution, "patient_ref");
    if (designated.empty()) {
        return {};
    }
    if (mode == MODE_AUTO) {
        memory.memorise(patient_ref, designated);
        hds_log()->info("[HDS] dossier retrouvé par empreinte de repli ({})", resolution_genre(resolution));
        return {};
    }
    if (mode != MODE_CONFIRMATION || !interactif || memory.contains(patient_ref)) {
        return {};
    }
    bool accepted = false;
    try {
        accepted = ask && ask(resolution);
    } catch (const std::exception& error) {
        hds_log()->warn("[HDS] question de rapprochement impossible : {}", core::capped_for_log(error.what()));
    }
    if (accepted) {
        memory.memorise(patient_ref, designated);
        return designated;
    }
    memory.memorise(patient_ref, patient_ref);
    return {};
}

} // namespace velmora::counter

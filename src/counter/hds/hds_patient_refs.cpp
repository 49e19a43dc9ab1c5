#include "counter/hds/hds_patient_refs.h"

#include <QCryptographicHash>
#include <QString>

#include "core/log.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "identity/identity_normalise.h"
#include "counter/hds/hds_client.h"

namespace velmora::counter {

namespace {

CanonicalIdentity label_alone(const QString& label)
{
    return {.nom = label.toStdString(), .prenom = {}};
}

} // namespace

std::optional<std::string> hds_patient_ref(std::string_view num_pharma, const nlohmann::json& ti)
{
    if (ti.is_null()) {
        return std::nullopt;
    }
    const std::string text = std::string(num_pharma) + ":" + core::py_value_text(ti);
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

CanonicalIdentity identite_canonique(const PatientNames& names)
{
    const QString label = core::qstring(names.label).trimmed();
    const QString nom = core::qstring(names.nom).trimmed();
    const QString prenom = core::qstring(names.prenom).trimmed();
    if (label.isEmpty()) {
        return {.nom = nom.toStdString(), .prenom = prenom.toStdString()};
    }
    if (nom.isEmpty() || !identity::norm_ident(label).startsWith(identity::norm_ident(nom))) {
        return label_alone(label);
    }
    // As many characters (code points) of the label as the surname has, compared case aside.
    const QList<uint> label_chars = label.toUcs4();
    const auto nom_length = nom.toUcs4().size();
    if (label_chars.size() < nom_length) {
        return label_alone(label);
    }
    const QString head = QString::fromUcs4(reinterpret_cast<const char32_t*>(label_chars.constData()), nom_length);
    if (head.toUpper() != nom.toUpper()) {
        return label_alone(label);
    }
    const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t*>(label_chars.constData()) + nom_length,
                                           label_chars.size() - nom_length)
                             .trimmed();
    if (rest.isEmpty()) {
        return label_alone(label);
    }
    return {.nom = nom.toStdString(), .prenom = rest.toStdString()};
}

std::optional<identity::PatientFingerprint> hds_accomp_patient_ref(
    std::string_view num_pharma, std::string_view nom, std::string_view prenom, std::string_view naissance)
{
    return identity::empreinte(
        core::qstring(num_pharma), core::qstring(nom), core::qstring(prenom), core::qstring(naissance));
}

std::vector<identity::FingerprintAlias> hds_accomp_aliases(std::string_view num_pharma, std::string_view nom,
                                                           std::string_view prenom, std::string_view naissance,
                                                           std::string_view nir)
{
    try {
        return identity::alias_refs(core::qstring(num_pharma), core::qstring(nom), core::qstring(prenom),
                                    core::qstring(naissance), core::qstring(nir));
    } catch (const std::exception& error) {
        core::logger(HDS_LOGGER)->debug("[HDS] alias d'empreinte incalculables : {}", error.what());
        return {};
    }
}

std::vector<identity::FingerprintAlias> hds_accomp_aliases_courants(const CurrentPatientSources& sources)
{
    try {
        const CurrentPatient patient = sources.patient ? sources.patient() : CurrentPatient{};
        const CanonicalIdentity canonical = identite_canonique(patient.names);
        const std::string num_pharma = sources.num_pharma ? sources.num_pharma() : std::string();
        return hds_accomp_aliases(num_pharma, canonical.nom, canonical.prenom, patient.dob);
    } catch (const std::exception& error) {
        core::logger(HDS_LOGGER)->debug("[HDS] alias d'empreinte incalculables : {}", error.what());
        return {};
    }
}

std::optional<identity::PatientFingerprint> hds_accomp_ref_courant(const CurrentPatientSources& sources)
{
    std::string ref = sources.context_patient_ref ? sources.context_patient_ref() : std::string();
    if (ref.empty()) {
        return std::nullopt;
    }
    return ref;
}

} // namespace velmora::counter

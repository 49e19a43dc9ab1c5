#include "counter/process/category_presentation.h"

#include <algorithm>

#include <QString>

namespace velmora::counter {
namespace {

// The normalised code the rules work on: the code upper-cased (full Unicode mapping).
QString normalised(std::string_view category)
{
    return QString::fromUtf8(category.data(), static_cast<qsizetype>(category.size())).toUpper();
}

bool begins_with_any(const QString& c, std::initializer_list<const char*> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
        [&c](const char* prefix) { return c.startsWith(QLatin1String(prefix)); });
}

bool equals_any(const QString& c, std::initializer_list<const char*> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&c](const char* code) { return c == QLatin1String(code); });
}

QString accomp_key_of(const QString& c)
{
    static constexpr QLatin1String PREFIX("ACCOMP_");
    if (!c.startsWith(PREFIX)) {
        return {};
    }
    QString key = c.mid(PREFIX.size()).toLower();
    for (const QLatin1String suffix : {QLatin1String("_lc"), QLatin1String("_autres")}) {
        if (key.endsWith(suffix)) {
            key.chop(suffix.size());
        }
    }
    const std::string utf8 = key.toStdString();
    const bool known = std::find(ACCOMP_KEYS.begin(), ACCOMP_KEYS.end(), utf8) != ACCOMP_KEYS.end();
    return known ? key : QString();
}

bool is_pregnancy(const QString& c)
{
    return c.contains(QLatin1String("FEMME_ENCEINTE")) || c.startsWith(QLatin1String("ENTRETIEN_FEMME"));
}

bool is_orthopaedics_family(const QString& c)
{
    return begins_with_any(c, {"ORTHESE", "LPP"}) || c == QLatin1String("ORTHOPEDIE");
}

std::string accomp_icon(std::string_view key)
{
    for (const auto& [accomp, icon] : ACCOMP_ICONS) {
        if (accomp == key) {
            return std::string(icon);
        }
    }
    return {};
}

} // namespace

std::string accomp_tone_key(std::string_view category)
{
    return accomp_key_of(normalised(category)).toStdString();
}

std::string elig_cat_label(std::string_view category)
{
    const QString c = normalised(category);
    if (c.isEmpty()) {
        return {};
    }
    if (!accomp_key_of(c).isEmpty()) {
        return "Entretien";
    }
    if (equals_any(c, {"VACCINE", "VACCIN"}) || begins_with_any(c, {"VACCINE_", "VACCIN_"})) {
        return "Vaccin";
    }
    if (equals_any(c, {"LPPR", "LPP", "ORTHOPEDIE"}) || begins_with_any(c, {"LPP_", "LPPR_", "ORTHESE"})) {
        return "Orthopédie";
    }
    if (begins_with_any(c, {"OPIOID", "ENTRETIEN"})) {
        return "Entretien";
    }
    if (c.startsWith(QLatin1String("BILAN"))) {
        return "Bilan prévention";
    }
    if (c == QLatin1String(MOOVCARE_QR_CATEGORY.data(), static_cast<qsizetype>(MOOVCARE_QR_CATEGORY.size()))) {
        return "QR code";
    }
    if (begins_with_any(c, {"TROD", "DEPISTAGE"})) {
        return "Dépistage";
    }
    return {};
}

std::string elig_tone(std::string_view category)
{
    const QString c = normalised(category);
    if (const QString key = accomp_key_of(c); !key.isEmpty()) {
        return key.toStdString();
    }
    if (is_pregnancy(c) || c.startsWith(QLatin1String("TROD"))) {
        return "rose";
    }
    if (begins_with_any(c, {"OPIOID", "ENTRETIEN"})) {
        return "teal";
    }
    if (c.startsWith(QLatin1String("BILAN"))) {
        return "green";
    }
    if (c.startsWith(QLatin1String("DEPISTAGE"))) {
        return "blue";
    }
    if (is_orthopaedics_family(c)) {
        return "slate";
    }
    if (c.startsWith(QLatin1String("VACCIN"))) {
        return "orange";
    }
    return "amber";
}

std::string elig_icon(std::string_view category)
{
    const QString c = normalised(category);
    if (const QString key = accomp_key_of(c); !key.isEmpty()) {
        return accomp_icon(key.toStdString());
    }
    if (is_pregnancy(c)) {
        return "\U0001F930";
    }
    if (c.startsWith(QLatin1String("TROD"))) {
        return "\U0001F9EA";
    }
    if (c.startsWith(QLatin1String("DEPISTAGE"))) {
        return "\U0001F9EB";
    }
    if (begins_with_any(c, {"OPIOID", "ENTRETIEN"})) {
        return "\U0001F4AC";
    }
    if (c.startsWith(QLatin1String("BILAN"))) {
        return "\U0001FA7A";
    }
    if (c.startsWith(QLatin1String("VACCIN"))) {
        return "\U0001F489";
    }
    if (is_orthopaedics_family(c)) {
        return "\U0001F9B5";
    }
    return {};
}

} // namespace velmora::counter

#include "entretien/contexte_panneau.h"

#include <QString>

#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

namespace contexte_detail {

// A member read as text: null, false, 0 and "" all read as "" (the host may send an age as a number).
std::string texte(const nlohmann::ordered_json& object, const char* key)
{
    return core::py_text_if_truthy(object, key);
}

std::string texte_nettoye(const nlohmann::ordered_json& object, const char* key)
{
    return core::python_trimmed_utf8(texte(object, key));
}

} // namespace contexte_detail

namespace detail {

bool _meme_nom(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b)
{
    const auto lu = [](const nlohmann::ordered_json& v) {
        return core::python_trimmed(core::qstring(core::py_text_unless_none(v))).toLower();
    };
    return lu(a) == lu(b);
}

} // namespace detail

nlohmann::ordered_json contexte_enrichi(const nlohmann::ordered_json& ctx, const nlohmann::ordered_json& tenue,
                                        std::string_view pharmacien, const RefProvider& ref_provider,
                                        std::optional<QDate> today)
{
    namespace cd = contexte_detail;
    nlohmann::ordered_json out = ctx.is_object() ? ctx : nlohmann::ordered_json::object();
    const nlohmann::ordered_json held = tenue.is_object() ? tenue : nlohmann::ordered_json::object();

    const bool a_identite = !cd::texte_nettoye(out, "nom").empty() && !cd::texte_nettoye(out, "prenom").empty();
    const std::string nom_tenu = cd::texte(held, "nom");
    const std::string prenom_tenu = cd::texte(held, "prenom");
    const std::string naissance_tenue = cd::texte(held, "naissance");

    if (!a_identite && !nom_tenu.empty() && !prenom_tenu.empty()) {
        out["nom"] = nom_tenu;
        out["prenom"] = prenom_tenu;
        out["naissance"] = naissance_tenue;
        out["age"] = "";
        if (ref_provider) {
            try {
                out["patient_ref"] = ref_provider(nom_tenu, prenom_tenu, naissance_tenue).value_or("");
            } catch (const std::exception& error) {
                log()->debug("[ENTRETIEN] empreinte de l'identité tenue : {}", core::capped_for_log(error.what()));
            }
        }
    } else if (a_identite && cd::texte(out, "naissance").empty() && !naissance_tenue.empty()
               && detail::_meme_nom(core::member_or_null(out, "nom"), core::member_or_null(held, "nom"))
               && detail::_meme_nom(core::member_or_null(out, "prenom"), core::member_or_null(held, "prenom"))) {
        out["naissance"] = naissance_tenue;
    }

    if (cd::texte_nettoye(out, "age").empty()) {
        out["age"] = age_depuis_naissance(cd::texte(out, "naissance"), today);
    }
    if (!pharmacien.empty() && cd::texte_nettoye(out, "pharmacien").empty()) {
        out["pharmacien"] = std::string(pharmacien);
    }
    return out;
}

} // namespace velmora::entretien

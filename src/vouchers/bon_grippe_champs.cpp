#include "vouchers/bon_grippe_champs.h"

#include <stdexcept>

#include "core/unicode_text.h"
#include "vouchers/nir.h"

namespace velmora::vouchers {

namespace {

void ajouter_non_vide(TextesOrdonnes& out, const char* cle, std::string texte)
{
    if (!texte.empty()) {
        out.emplace_back(cle, std::move(texte));
    }
}

} // namespace

TextesOrdonnes valeurs_champs(const VoucherData& d)
{
    TextesOrdonnes out;
    const std::string nir = d.texte("nir");
    const auto [normalise, valide] = normaliser_nir(nir);
    ajouter_non_vide(out, CHAMP_NIR, valide ? formater_nir(normalise) : core::python_trimmed_utf8(nir));
    ajouter_non_vide(out, CHAMP_BENEFICIAIRE, beneficiaire(d.texte("nom"), d.texte("prenom")));
    ajouter_non_vide(out, CHAMP_NAISSANCE, date_et_rang(d.texte("naissance"), d.texte("rang")));
    ajouter_non_vide(out, CHAMP_ORGANISME, formater_organisme(d.texte("organisme")));
    return out;
}

TextesOrdonnes textes_cadres(const VoucherData& d)
{
    TextesOrdonnes out;
    ajouter_non_vide(out, "specialite", d.texte("vaccin"));
    ajouter_non_vide(out, "date_delivrance", d.texte("date_delivrance"));
    if (d.injection.value_or(false)) {
        ajouter_non_vide(out, "date_injection", d.texte("date_injection"));
        ajouter_non_vide(out, "lot", d.texte("lot"));
    }
    return out;
}

Rectangle rectangle_cadre(const std::string& cle)
{
    for (const Cadre& cadre : CADRES) {
        if (cle == cadre.cle) {
            return cadre.rect;
        }
    }
    throw std::out_of_range("unknown voucher frame");
}

} // namespace velmora::vouchers

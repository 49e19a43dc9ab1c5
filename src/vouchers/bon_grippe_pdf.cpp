#include "vouchers/bon_grippe_pdf.h"

#include <map>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ameli/ameli_pdf.h"
#include "core/log.h"
#include "vouchers/bon_grippe_champs.h"
#include "vouchers/ecriture_bon.h"

namespace velmora::vouchers {

namespace {

std::vector<double> quatre_nombres(QPDFObjectHandle rect)
{
    std::vector<double> out;
    if (rect.isArray() && rect.getArrayNItems() == 4) {
        for (int i = 0; i < 4; ++i) {
            QPDFObjectHandle item = rect.getArrayItem(i);
            if (!item.isNumber()) {
                break;
            }
            out.push_back(item.getNumericValue());
        }
    }
    if (out.size() != 4) {
        throw std::runtime_error("voucher widget without a rectangle of four numbers");
    }
    return out;
}

} // namespace

std::filesystem::path gabarit_bon_grippe(const std::filesystem::path& dossier_ameli)
{
    return dossier_ameli / "bon_grippe" / "bon_grippe_610d_2026.pdf";
}

std::vector<Boite> _boites(QPDFObjectHandle page, const VoucherData& d)
{
    std::vector<Boite> boites;
    for (const auto& [cle, texte] : textes_cadres(d)) {
        const Rectangle r = rectangle_cadre(cle);
        boites.push_back({r.x0, r.y0, r.x1, r.y1, texte, false, std::nullopt});
    }
    std::map<std::string, std::string> valeurs;
    for (const auto& [nom, texte] : valeurs_champs(d)) {
        valeurs[ameli::_cle(nom)] = texte;
    }
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) {
        return boites;
    }
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle annot = annots.getArrayItem(i);
        if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) {
            continue;
        }
        const auto it = valeurs.find(ameli::_cle(ameli::_nom_complet(annot)));
        if (it == valeurs.end() || it->second.empty()) {
            continue;
        }
        const std::vector<double> r = quatre_nombres(annot.getKey("/Rect"));
        boites.push_back({r[0] + 2, r[1], r[2], r[3], it->second, true, std::nullopt});
    }
    return boites;
}

std::filesystem::path build_bon_grippe_pdf(const VoucherData& d, const std::filesystem::path& dossier,
                                           const std::filesystem::path& gabarit, const QDateTime& maintenant)
{
    return en_echec_sans_chemin(dossier, [&] {
        QPDF document;
        QPDFObjectHandle page = premiere_page(document, gabarit);
        _surimpression(document, page, _boites(page, d));
        page.replaceKey("/Annots", QPDFObjectHandle::newArray());
        document.getRoot().removeKey("/AcroForm");
        const std::filesystem::path chemin = chemin_bon(dossier, "bon_grippe", maintenant);
        ecrire_bon(document, chemin);
        core::logger("velmora.entretien")
            ->info("[ENTRETIEN] Bon vaccination grippe généré dans {}", nom_dossier(dossier));
        return chemin;
    });
}

} // namespace velmora::vouchers

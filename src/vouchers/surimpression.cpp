#include "vouchers/surimpression.h"

#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ameli/ameli_apparence.h"
#include "ameli/ameli_pdf.h"
#include "core/latin1_text.h"

namespace velmora::vouchers {

namespace {

namespace ap = ameli::apparence;

constexpr double TAILLE_MIN_LIGNE = 6.0;
constexpr double TAILLE_MIN_BLOC = 5.5;

void poser_boite(std::vector<std::string>& ops, const Boite& b)
{
    const double largeur = b.x1 - b.x0;
    const double hauteur = b.y1 - b.y0;
    const std::string texte = ameli::texte_sur(b.texte);
    double taille = b.taille.value_or(TAILLE_DEFAUT);
    std::vector<std::string> lignes;
    double y = 0;
    if (b.une_ligne) {
        while (taille > TAILLE_MIN_LIGNE && ap::_largeur(texte, taille) > largeur) {
            taille -= 0.5;
        }
        lignes = {texte};
        y = b.y0 + 1.6;
    } else {
        lignes = ap::_decouper(texte, largeur, taille);
        while (taille > TAILLE_MIN_BLOC
               && static_cast<double>(lignes.size()) * taille * ap::INTERLIGNE > hauteur) {
            taille -= 0.5;
            lignes = ap::_decouper(texte, largeur, taille);
        }
        y = b.y1 - taille;
    }
    ops.push_back("/BonHelv " + ap::deux_decimales(taille) + " Tf");
    for (const std::string& ligne : lignes) {
        if (y < b.y0 - 1) {
            break;
        }
        ops.push_back("1 0 0 1 " + ap::deux_decimales(b.x0) + " " + ap::deux_decimales(y) + " Tm ("
                      + ap::_echapper(ligne) + ") Tj");
        y -= taille * ap::INTERLIGNE;
    }
}

} // namespace

std::string operateurs(const std::vector<Boite>& boites)
{
    std::vector<std::string> ops{"q", "BT", "0 g"};
    for (const Boite& b : boites) {
        poser_boite(ops, b);
    }
    ops.emplace_back("ET");
    ops.emplace_back("Q");
    std::string out;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        out += i == 0 ? ops[i] : "\n" + ops[i];
    }
    return out;
}

void _surimpression(QPDF& writer, QPDFObjectHandle page, const std::vector<Boite>& boites)
{
    QPDFObjectHandle resources = page.getKey("/Resources");
    if (!resources.isDictionary()) {
        throw std::runtime_error("voucher page without /Resources");
    }
    QPDFObjectHandle fonts = resources.getKey("/Font");
    if (!fonts.isDictionary()) {
        throw std::runtime_error("voucher page without a font dictionary");
    }
    QPDFObjectHandle police = QPDFObjectHandle::newDictionary();
    police.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    police.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    police.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
    police.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    fonts.replaceKey("/BonHelv", writer.makeIndirectObject(police));

    QPDFObjectHandle contenus = QPDFObjectHandle::newArray();
    QPDFObjectHandle existant = page.getKey("/Contents");
    if (existant.isArray()) {
        for (int i = 0; i < existant.getArrayNItems(); ++i) {
            contenus.appendItem(existant.getArrayItem(i));
        }
    } else if (existant.isStream()) {
        contenus.appendItem(existant);
    }
    contenus.appendItem(QPDFObjectHandle::newStream(&writer, core::latin1_bytes(operateurs(boites))));
    page.replaceKey("/Contents", contenus);
}

} // namespace velmora::vouchers

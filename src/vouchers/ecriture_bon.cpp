#include "vouchers/ecriture_bon.h"

#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDF.hh>

namespace velmora::vouchers {

std::filesystem::path chemin_bon(const std::filesystem::path& dossier, std::string_view prefixe, const QDateTime& quand)
{
    const std::string base = std::string(prefixe) + "_" + quand.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    std::filesystem::path chemin = dossier / (base + ".pdf");
    for (int n = 2; std::filesystem::exists(chemin); ++n) {
        chemin = dossier / (base + "_" + std::to_string(n) + ".pdf");
    }
    return chemin;
}

void ecrire_bon(QPDF& document, const std::filesystem::path& cible)
{
    std::filesystem::path tmp = cible;
    tmp += ".tmp";
    {
        // The writer keeps the name's pointer until it has written (the file identifier is made from it).
        const std::string nom_tmp = tmp.string();
        QPDFWriter writer(document, nom_tmp.c_str());
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
    }
    std::filesystem::rename(tmp, cible);
}

std::string nom_dossier(const std::filesystem::path& dossier)
{
    return dossier.has_filename() ? dossier.filename().string() : dossier.parent_path().filename().string();
}

} // namespace velmora::vouchers

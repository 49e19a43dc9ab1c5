#include "vouchers/ecriture_bon.h"

#include <exception>
#include <system_error>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFSystemError.hh>

#include "ameli/ecriture_pdf.h"
#include "core/document_write.h"
#include "core/error_text.h"
#include "core/utf8_path.h"

namespace velmora::vouchers {

QPDFObjectHandle premiere_page(QPDF& document, const std::filesystem::path& gabarit)
{
    document.processFile(core::utf8_of_path(gabarit).c_str());
    const std::vector<QPDFObjectHandle> pages = document.getAllPages();
    if (pages.empty()) {
        throw core::DocumentError("voucher template without a page");
    }
    return pages.front();
}

std::filesystem::path chemin_bon(const std::filesystem::path& dossier, std::string_view prefixe, const QDateTime& quand)
{
    const std::string base = std::string(prefixe) + "_" + quand.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    std::filesystem::path chemin = dossier / core::path_from_utf8(base + ".pdf");
    // A name the system cannot say is free of is taken: the write says why it fails, if it does.
    std::error_code demande;
    for (int n = 2; std::filesystem::exists(chemin, demande); ++n) {
        chemin = dossier / core::path_from_utf8(base + "_" + std::to_string(n) + ".pdf");
    }
    return chemin;
}

void ecrire_bon(QPDF& document, const std::filesystem::path& cible)
{
    ameli::ecrire_pdf(document, cible);
}

namespace {

// The failure's kind without a path: the qpdf errors' detail (their text begins with the file's name).
std::string nature_echec(const std::exception_ptr& erreur)
{
    try {
        std::rethrow_exception(erreur);
    } catch (const QPDFExc& pdf) {
        return "PDF : " + pdf.getMessageDetail();
    } catch (const QPDFSystemError& systeme) {
        return "PDF : " + core::errno_text(systeme.getErrno());
    } catch (...) {
        return core::document_failure_kind(erreur);
    }
}

} // namespace

std::filesystem::path en_echec_sans_chemin(const std::filesystem::path& dossier,
                                           const std::function<std::filesystem::path()>& construire)
{
    try {
        return construire();
    } catch (...) {
        throw core::DocumentError(nature_echec(std::current_exception()) + " (dossier " + nom_dossier(dossier) + ")");
    }
}

std::string nom_dossier(const std::filesystem::path& dossier)
{
    return core::folder_name(dossier);
}

} // namespace velmora::vouchers

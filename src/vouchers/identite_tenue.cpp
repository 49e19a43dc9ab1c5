#include "vouchers/identite_tenue.h"

#include <QList>

#include "core/unicode_text.h"
#include "vouchers/texte_normalise.h"
#include "core/unicode_forms.h"

namespace velmora::vouchers {

namespace detail {

QString _cle_identite(std::string_view valeur)
{
    const QString decomposed = core::normalized(depuis_utf8(valeur), QString::NormalizationForm_KD);
    QString sans_accents;
    sans_accents.reserve(decomposed.size());
    for (const uint point : decomposed.toUcs4()) {
        if (QChar::combiningClass(point) == 0) {
            const char32_t code = point;
            sans_accents.append(QString::fromUcs4(&code, 1));
        }
    }
    return majuscules_reduites(sans_accents);
}

} // namespace detail

nlohmann::ordered_json HeldIdentity::to_json() const
{
    return {{"generation", generation}, {"nom", nom}, {"prenom", prenom}, {"naissance", naissance}};
}

IdentiteTenue::IdentiteTenue(IdentiteTenueOptions options)
    : tenue_s_(options.tenue_s)
    , horloge_(options.horloge ? std::move(options.horloge) : std::make_shared<const core::SystemClock>())
{
    oublier();
}

void IdentiteTenue::lue(std::string_view nom, std::string_view prenom, std::string_view naissance,
                        const std::optional<NomPrenom>& canonique)
{
    std::pair<QString, QString> cle{detail::_cle_identite(nom), detail::_cle_identite(prenom)};
    if (cle.first.isEmpty() || cle.second.isEmpty()) {
        return;
    }
    std::optional<NomPrenom> canonique_lue;
    if (canonique) {
        NomPrenom paire{core::python_trimmed_utf8(canonique->nom), core::python_trimmed_utf8(canonique->prenom)};
        if (!paire.nom.empty() && !paire.prenom.empty()) {
            canonique_lue = std::move(paire);
        }
    }
    const std::string naissance_lue = core::python_trimmed_utf8(naissance);
    NomPrenom ocr{core::python_trimmed_utf8(nom), core::python_trimmed_utf8(prenom)};

    const std::lock_guard lock(lock_);
    if (cle_ != cle) {
        oublier();
        cle_ = std::move(cle);
        ++generation_;
        ocr_ = std::move(ocr);
    }
    if (!naissance.empty()) {
        naissance_ = naissance_lue;
    }
    if (canonique_lue) {
        canonique_ = std::move(canonique_lue);
    }
    perdue_depuis_.reset();
}

void IdentiteTenue::perdue()
{
    const std::lock_guard lock(lock_);
    if (cle_ && !perdue_depuis_) {
        perdue_depuis_ = horloge_->monotonic();
    }
}

std::optional<HeldIdentity> IdentiteTenue::courante()
{
    const std::lock_guard lock(lock_);
    if (!cle_) {
        return std::nullopt;
    }
    if (perdue_depuis_ && core::elapsed_seconds(*perdue_depuis_, horloge_->monotonic()) >= tenue_s_) {
        oublier();
        return std::nullopt;
    }
    const NomPrenom& paire = canonique_ ? *canonique_ : ocr_;
    return HeldIdentity{generation_, paire.nom, paire.prenom, naissance_};
}

void IdentiteTenue::oublier()
{
    cle_.reset();
    ocr_ = {};
    canonique_.reset();
    naissance_.clear();
    perdue_depuis_.reset();
}

} // namespace velmora::vouchers

#include "vouchers/bon_vaccin.h"

#include <QRegularExpression>

#include "vouchers/marques_re.h"
#include "vouchers/texte_normalise.h"
#include "vouchers/vaccin_grippe.h"

namespace velmora::vouchers {

namespace {

const QRegularExpression& vaccins_611_re()
{
    static const QRegularExpression re = marques_re(VACCINS_611);
    return re;
}

const QRegularExpression& covid_re()
{
    static const QRegularExpression re = marques_re(VACCINS_COVID);
    return re;
}

} // namespace

std::optional<std::string> vaccin_hors_grippe(std::string_view libelle)
{
    const QString normalise = majuscules_reduites(depuis_utf8(libelle));
    if (normalise.isEmpty()) {
        return std::nullopt;
    }
    std::string texte = normalise.toStdString();
    if (vaccin_grippe(texte) || covid_re().match(normalise).hasMatch() || !vaccins_611_re().match(normalise).hasMatch()) {
        return std::nullopt;
    }
    return texte;
}

MemoireVaccin::MemoireVaccin(MemoireVaccinOptions options)
    : ttl_s_(options.ttl_s)
    , horloge_(options.horloge ? std::move(options.horloge) : std::make_shared<const core::SystemClock>())
{
}

bool MemoireVaccin::noter(std::string_view libelle)
{
    std::optional<std::string> reconnu = vaccin_hors_grippe(libelle);
    if (!reconnu) {
        return false;
    }
    const std::lock_guard lock(lock_);
    libelle_ = std::move(*reconnu);
    ts_ = horloge_->monotonic();
    return true;
}

void MemoireVaccin::oublier()
{
    const std::lock_guard lock(lock_);
    libelle_.clear();
    ts_.reset();
}

std::string MemoireVaccin::courant() const
{
    const std::lock_guard lock(lock_);
    if (!ts_ || core::elapsed_seconds(*ts_, horloge_->monotonic()) > ttl_s_) {
        return {};
    }
    return libelle_;
}

} // namespace velmora::vouchers

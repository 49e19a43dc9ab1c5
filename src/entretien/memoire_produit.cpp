#include "entretien/memoire_produit.h"

#include "core/clock.h"

#include <QString>

#include <string>

namespace velmora::entretien {

namespace {

MemoireProduit::Horloge horloge_ou_monotone(MemoireProduit::Horloge horloge)
{
    if (horloge) {
        return horloge;
    }
    return [] { return core::SystemClock{}.monotonic(); };
}

} // namespace

std::string libelle_nettoye(std::string_view libelle)
{
    const QString simplifie = QString::fromUtf8(libelle.data(), static_cast<qsizetype>(libelle.size())).simplified();
    // Cut by characters (code points), not by UTF-16 units, so that a label is never cut inside a character.
    const std::u32string points = simplifie.toStdU32String();
    return QString::fromStdU32String(points.substr(0, PRODUIT_LIBELLE_MAX)).toStdString();
}

MemoireProduit::MemoireProduit(double ttl_s, Horloge horloge)
    : ttl_s_(ttl_s), horloge_(horloge_ou_monotone(std::move(horloge)))
{
}

bool MemoireProduit::noter(std::string_view libelle)
{
    std::string propre = libelle_nettoye(libelle);
    if (propre.empty()) {
        return false;
    }
    const std::lock_guard guard(lock_);
    libelle_ = std::move(propre);
    ts_ = horloge_();
    return true;
}

void MemoireProduit::oublier()
{
    const std::lock_guard guard(lock_);
    libelle_.clear();
    ts_.reset();
}

std::string MemoireProduit::courant() const
{
    const std::lock_guard guard(lock_);
    if (!ts_) {
        return {};
    }
    // A clock run backwards gives a negative age: the label stays current.
    if (horloge_() - *ts_ > ttl_s_) {
        return {};
    }
    return libelle_;
}

} // namespace velmora::entretien

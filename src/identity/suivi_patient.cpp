#include "identity/suivi_patient.h"

#include <algorithm>

namespace velmora::identity {

SuiviPatient::SuiviPatient(SuiviPatientOptions options)
    : clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , presence_s_(options.presence_s)
    , filet_s_(options.filet_s)
{
    brancher_compteur(std::move(options.compteur));
}

void SuiviPatient::brancher_compteur(CompteurEvenements compteur)
{
    auto remplacant = compteur ? std::make_shared<const CompteurEvenements>(std::move(compteur)) : nullptr;
    const std::lock_guard lock(compteur_mutex_);
    compteur_ = std::move(remplacant);
}

double SuiviPatient::maintenant(std::optional<double> now) const
{
    return now ? *now : clock_->monotonic();
}

double SuiviPatient::age(const Passage& passage, double now) const
{
    return core::elapsed_seconds(passage.vu, now);
}

void SuiviPatient::compter(const char* nom)
{
    a_compter_.emplace_back(nom);
}

SuiviPatient::Passage* SuiviPatient::vivant(double now)
{
    if (courant_ && age(*courant_, now) >= filet_s_) {
        courant_.reset();
        compter("patient_parti_delai");
    }
    return courant_ ? &*courant_ : nullptr;
}

void SuiviPatient::ouvrir(std::optional<Identite> identite, double now)
{
    if (courant_) {
        compter("patient_parti_remplace");
    }
    ++numero_;
    courant_ = Passage{numero_, identite, now};
    if (!identite) {
        compter("patient_illisible");
        return;
    }
    compter(precedent_ && meme_personne(*precedent_, *identite) ? "patient_revenu" : "patient_different");
    precedent_ = std::move(identite);
}

bool SuiviPatient::lu(const Identite& identite, double now)
{
    Passage* const c = vivant(now);
    derniere_ = Lecture::patient;
    vides_ = 0;
    if (c == nullptr) {
        ouvrir(identite, now);
        return true;
    }
    if (!c->identite) {
        if (age(*c, now) < presence_s_) {
            c->identite = identite;
            c->vu = now;
            precedent_ = identite;
            compter("patient_illisible_puis_lu");
            return false;
        }
        ouvrir(identite, now);
        return true;
    }
    if (meme_personne(*c->identite, identite)) {
        if (age(*c, now) >= presence_s_) {
            compter("patient_relu_apres_masquage");
        }
        c->vu = now;
        return false;
    }
    ouvrir(identite, now);
    return true;
}

bool SuiviPatient::patient_lu(const QString& nom, const QString& prenom, std::optional<double> now)
{
    Identite identite{detail::_norm(nom), detail::_norm(prenom)};
    if (identite.nom.isEmpty() || identite.prenom.isEmpty()) {
        return patient_illisible(now);
    }
    bool nouveau = false;
    {
        const std::lock_guard lock(mutex_);
        nouveau = lu(identite, maintenant(now));
    }
    emettre();
    return nouveau;
}

bool SuiviPatient::patient_illisible(std::optional<double> now)
{
    bool nouveau = false;
    {
        const std::lock_guard lock(mutex_);
        const double t = maintenant(now);
        Passage* const c = vivant(t);
        derniere_ = Lecture::patient;
        vides_ = 0;
        if (c != nullptr && age(*c, t) < presence_s_) {
            c->vu = t;
        } else {
            ouvrir(std::nullopt, t);
            nouveau = true;
        }
    }
    emettre();
    return nouveau;
}

bool SuiviPatient::vide(double now)
{
    if (derniere_ != Lecture::vide) {
        vides_ = 0;
        vide_depuis_ = now;
    }
    ++vides_;
    derniere_ = Lecture::vide;
    if (courant_ && vides_ >= VIDE_CONFIRME && core::elapsed_seconds(vide_depuis_, now) >= VIDE_CONFIRME_S) {
        courant_.reset();
        compter("patient_parti_encart_vide");
        return true;
    }
    return false;
}

bool SuiviPatient::encart_vide(std::optional<double> now)
{
    bool parti = false;
    {
        const std::lock_guard lock(mutex_);
        parti = vide(maintenant(now));
    }
    emettre();
    return parti;
}

void SuiviPatient::encart_inconnu(std::optional<double> /*now*/)
{
    const std::lock_guard lock(mutex_);
    derniere_ = Lecture::inconnu;
    vides_ = 0;
}

bool SuiviPatient::confirmer(std::optional<double> now)
{
    bool parti = false;
    {
        const std::lock_guard lock(mutex_);
        const double t = maintenant(now);
        switch (derniere_) {
        case Lecture::vide:
            parti = vide(t);
            break;
        case Lecture::patient:
            if (Passage* const c = vivant(t)) {
                c->vu = t;
            }
            break;
        case Lecture::inconnu:
            break;
        }
    }
    emettre();
    return parti;
}

std::optional<NumeroPassage> SuiviPatient::passage(std::optional<double> now)
{
    std::optional<NumeroPassage> numero;
    {
        const std::lock_guard lock(mutex_);
        const double t = maintenant(now);
        const Passage* const c = vivant(t);
        if (c != nullptr && age(*c, t) < presence_s_) {
            numero = c->num;
        }
    }
    emettre();
    return numero;
}

bool SuiviPatient::present(std::optional<double> now)
{
    return passage(now).has_value();
}

void SuiviPatient::noter_notification(std::optional<NumeroPassage> passage, std::optional<std::string> ordonnance_id)
{
    if (!passage) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        const auto entree = std::find_if(notifies_.begin(), notifies_.end(),
                                         [&](const auto& existante) { return existante.first == *passage; });
        if (entree != notifies_.end()) {
            entree->second = std::move(ordonnance_id);
        } else {
            notifies_.emplace_back(*passage, std::move(ordonnance_id));
        }
        while (notifies_.size() > NOTIFIES_MAX) {
            notifies_.erase(notifies_.begin());
        }
        compter("notification_donnee");
    }
    emettre();
}

bool SuiviPatient::deja_notifie(std::optional<NumeroPassage> passage) const
{
    if (!passage) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    return std::any_of(notifies_.begin(), notifies_.end(), [&](const auto& entree) { return entree.first == *passage; });
}

std::optional<std::string> SuiviPatient::ordonnance(std::optional<NumeroPassage> passage) const
{
    if (!passage) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    const auto entree = std::find_if(notifies_.begin(), notifies_.end(),
                                     [&](const auto& existante) { return existante.first == *passage; });
    return entree == notifies_.end() ? std::nullopt : entree->second;
}

void SuiviPatient::emettre()
{
    std::vector<std::string> noms;
    {
        const std::lock_guard lock(mutex_);
        if (a_compter_.empty()) {
            return;
        }
        noms.swap(a_compter_);
    }
    std::shared_ptr<const CompteurEvenements> compteur;
    {
        const std::lock_guard lock(compteur_mutex_);
        compteur = compteur_;
    }
    if (!compteur) {
        return;
    }
    for (const std::string& nom : noms) {
        try {
            (*compteur)(nom);
        } catch (...) {
            // A failing counter costs that one count, nothing more.
        }
    }
}

} // namespace velmora::identity

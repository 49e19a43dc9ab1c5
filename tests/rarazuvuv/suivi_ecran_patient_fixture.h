#pragma once

// A screen tracker on a manual clock whose counters, journal lines and events are recorded, and reads of the
// billing screen built from the few fields the tests name.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "rarazuvuv/suivi_ecran.h"

namespace velmora::rarazuvuv::suivi_test {

// The fields of one read; a field left unset is a control missing from the read.
struct Champs {
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    std::optional<std::string> naissance{};
    std::optional<std::string> age{};
    std::optional<std::string> assure_nom{};
    std::optional<std::string> assure_prenom{};
    std::optional<std::string> total{};
};

inline ScreenFields lecture(const Champs& c)
{
    ScreenFields v;
    const std::pair<int, const std::optional<std::string>*> champs[] = {
        {NOM, &c.nom},           {PRENOM, &c.prenom},   {NAISSANCE, &c.naissance},
        {AGE, &c.age},           {ASSURE_NOM, &c.assure_nom}, {ASSURE_PRENOM, &c.assure_prenom},
        {TOTAL, &c.total},
    };
    for (const auto& [id, texte] : champs) {
        if (*texte) {
            v[id] = **texte;
        }
    }
    return v;
}

// The patient fields of a person, as RarAzuvuv shows them.
inline ScreenFields patient(const std::string& nom, const std::string& prenom, const std::string& naissance = "",
                            const std::string& age = "")
{
    return lecture({.nom = nom, .prenom = prenom, .naissance = naissance, .age = age});
}

// A read of a billing screen with every identity field empty.
inline ScreenFields vide()
{
    return lecture({.nom = "", .prenom = "", .naissance = "", .age = "", .assure_nom = "", .assure_prenom = ""});
}

struct Evenement {
    std::string nom;
    ScreenEventInfo info;
};

class SuiviEnregistre {
public:
    SuiviEnregistre()
        : suivi(SuiviEcranOptions{
              .clock = [this] { return clock.monotonic(); },
              .compteur = [this](const std::string& nom, std::int64_t n) {
                  compteurs.emplace_back(nom, n);
                  sorties.push_back("c:" + nom);
              },
              .journal = [this](const std::string& texte) {
                  journal.push_back(texte);
                  sorties.push_back("j:" + texte);
              },
              .evenement = [this](const std::string& nom, const ScreenEventInfo& info) {
                  evenements.push_back({nom, info});
                  sorties.push_back("e:" + nom);
              },
          })
    {
    }

    std::vector<std::string> appliquer(const ScreenRead& read) { return suivi.appliquer(read); }

    // Sum of the counts given to a counter.
    std::int64_t compte(const std::string& nom) const
    {
        std::int64_t total = 0;
        for (const auto& [n, c] : compteurs) {
            total += n == nom ? c : 0;
        }
        return total;
    }

    // The "patient_present" events, in order.
    std::vector<PatientPresent> presents() const
    {
        std::vector<PatientPresent> out;
        for (const Evenement& e : evenements) {
            if (const auto* p = std::get_if<PatientPresent>(&e.info)) {
                out.push_back(*p);
            }
        }
        return out;
    }

    // The motifs of the "patient_present" events, in order.
    std::vector<std::string> motifs() const
    {
        std::vector<std::string> out;
        for (const PatientPresent& p : presents()) {
            out.push_back(p.motif);
        }
        return out;
    }

    // Forgets what was recorded so far.
    void oublier()
    {
        compteurs.clear();
        journal.clear();
        evenements.clear();
        sorties.clear();
    }

    core::ManualClock clock{1'800'000'000.0, 1000.0};
    std::vector<std::pair<std::string, std::int64_t>> compteurs;
    std::vector<std::string> journal;
    std::vector<Evenement> evenements;
    std::vector<std::string> sorties;  // "c:", "j:" or "e:" followed by the name or text, in delivery order
    SuiviEcran suivi;
};

} // namespace velmora::rarazuvuv::suivi_test

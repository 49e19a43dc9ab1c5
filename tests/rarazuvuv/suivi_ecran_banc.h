#pragma once

// A test bench for the screen tracker's sales: a tracker on a manual clock whose outputs are recorded, and a
// billing screen (Caisse) whose product fields and total the tests move as a cashier would.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "rarazuvuv/suivi_ecran.h"

namespace velmora::rarazuvuv::banc {

// An amount as the billing screen shows it: "12,30".
inline std::string euros(double montant)
{
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.2f", montant);
    std::string s = texte;
    s.replace(s.find('.'), 1, ",");
    return s;
}

class Banc {
public:
    Banc()
        : suivi(std::make_shared<SuiviEcran>(SuiviEcranOptions{
              .clock = [c = clock] { return c->monotonic(); },
              .compteur = [this](const std::string& nom, std::int64_t n) {
                  compteurs.emplace_back(nom, n);
                  sorties.push_back("c:" + nom);
              },
              .journal = [this](const std::string& texte) {
                  journal.push_back(texte);
                  sorties.push_back("j:" + texte);
              },
              .evenement = [this](const std::string& nom, const ScreenEventInfo& info) {
                  evenements.emplace_back(nom, info);
                  sorties.push_back("e:" + nom);
              },
          }))
    {
    }

    // Applies one read after moving the clock `pas` seconds on.
    std::vector<std::string> lire(const ScreenRead& v, double pas = 0.7)
    {
        clock->advance(pas);
        return suivi->appliquer(v);
    }

    double t() const { return clock->monotonic(); }

    // Sum of the counts given to a counter.
    std::int64_t compte(const std::string& nom) const
    {
        std::int64_t total = 0;
        for (const auto& [n, c] : compteurs) {
            total += n == nom ? c : 0;
        }
        return total;
    }

    // The counters whose name starts with `prefixe`, in delivery order, each with its count.
    std::vector<std::pair<std::string, std::int64_t>> compteurs_de(const std::string& prefixe) const
    {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& c : compteurs) {
            if (c.first.starts_with(prefixe)) {
                out.push_back(c);
            }
        }
        return out;
    }

    void oublier()
    {
        compteurs.clear();
        journal.clear();
        evenements.clear();
        sorties.clear();
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 1000.0);
    std::vector<std::pair<std::string, std::int64_t>> compteurs;
    std::vector<std::string> journal;
    std::vector<std::pair<std::string, ScreenEventInfo>> evenements;
    std::vector<std::string> sorties;  // "c:", "j:" or "e:" and the name or text, in delivery order
    std::shared_ptr<SuiviEcran> suivi;
};

// RarAzuvuv's billing screen as the tests drive it. It opens showing the last product of a previous sale and a
// total of 0,00, and no patient unless one is set.
class Caisse {
public:
    explicit Caisse(Banc& bench) : banc(bench) {}

    ScreenFields champs() const
    {
        ScreenFields v;
        if (nom) {
            v[NOM] = *nom;
            v[PRENOM] = prenom.value_or("");
        }
        if (ean) {
            v[EAN] = *ean;
            v[LIBELLE] = libelle;
            v[PRIX_PUBLIC] = prix;
        }
        if (total) {
            v[TOTAL] = *total;
        }
        return v;
    }

    std::vector<std::string> lire(double pas = 0.7) { return banc.lire(champs(), pas); }

    // Sets the total shown (an amount) and reads.
    std::vector<std::string> total_a(double montant, double pas = 0.7)
    {
        total = euros(montant);
        return lire(pas);
    }

    // Shows a product, then the total rises by `hausse` (its price unless given) at the next read.
    std::vector<std::string> scanner(const std::string& code, double pp, std::optional<double> hausse = {})
    {
        ean = code;
        libelle = "PRODUIT " + code.substr(code.size() - 3);
        prix = euros(pp);
        lire();
        return total_a(courant() + hausse.value_or(pp));
    }

    // The total as last set.
    double courant() const { return total ? montant(*total).value_or(0.0) : 0.0; }

    Banc& banc;
    std::optional<std::string> nom{};
    std::optional<std::string> prenom{};
    std::optional<std::string> ean = std::string("3400999999999");
    std::string libelle = "PRODUIT PRECEDENT";
    std::string prix = "9,99";
    std::optional<std::string> total = std::string("0,00");
};

} // namespace velmora::rarazuvuv::banc

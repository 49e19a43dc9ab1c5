// What the forms drop of the panel's notes: for every step and every notes text of its kind, at lengths around
// the zones' limits, read back from the shipped stand-ins once the engine has written them: `caracteres_coupes`
// announces nothing exactly when the text prints whole in every zone it reaches, and what it announces is what
// the text must lose to print whole.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QString>

#include "ameli/fiches_catalogue.h"
#include "ameli/notes_coupees.h"
#include "ameli/step_module.h"
#include "ameli_fixtures.h"
#include "step_production.h"

namespace velmora::ameli {
namespace {

// The notes texts the step panel of each kind gives.
const std::map<std::string, std::vector<std::string>>& notes_par_type()
{
    static const std::map<std::string, std::vector<std::string>> notes {
        {"avk", {"conclusions", "alertes", "actions"}},
        {"aod", {"conclusions", "alertes", "actions"}},
        {"asthme", {"conclusions", "actions"}},
        {"anticancer", {"conclusions", "alertes", "actions", "echanges"}}};
    return notes;
}

StepFormData context()
{
    StepFormData data = fixtures::full_context();
    data.valeurs["indication"] = "fibrillation atriale";
    data.valeurs["echanges"] = "Appel au service";
    return data;
}

// A text of about `longueur` characters whose first word names it and no other text of the step holds.
std::string texte_repere(const std::string& cle, int longueur)
{
    std::string out = "Repere" + cle;
    for (int i = 1; std::cmp_less(out.size(), longueur); ++i) {
        out += " été" + std::to_string(i);
    }
    return out;
}

std::u32string u32(const std::string& text)
{
    return QString::fromStdString(text).simplified().toStdU32String();
}

struct Lu {
    bool atteint = false; // some field holds the text's first word
    bool entier = true; // every field holding it holds the whole text
};

// The forms of the step written with `texte` as the note `cle`, read back.
Lu ecrire_et_lire(const std::string& type, int num, const std::string& cle, const std::string& texte)
{
    StepFormData data = context();
    data.valeurs[cle] = texte;
    fixtures::ProducedStep produced;
    fixtures::produce_step(produced, type, num, data, {});
    const std::u32string tout = u32(texte);
    const std::u32string repere = tout.substr(0, tout.find(U' '));
    Lu out;
    for (const std::filesystem::path& pdf : produced.paths) {
        for (const auto& [champ, valeur] : fixtures::field_values(pdf)) {
            const std::u32string lu = u32(valeur);
            if (lu.find(repere) != std::u32string::npos) {
                out.atteint = true;
                out.entier = out.entier && lu.find(tout) != std::u32string::npos;
            }
        }
    }
    return out;
}

std::string debut(const std::string& texte, std::size_t n)
{
    return QString::fromStdU32String(u32(texte).substr(0, n)).toStdString();
}

// The count is what to take off the end of the text for it to print whole: that much shorter prints whole, one
// character less short does not.
TEST(NotesCoupees, WhatIsAnnouncedCutIsWhatTheFormsDoNotPrintWhole)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    int annonces = 0;
    for (const auto& [type, cles] : notes_par_type()) {
        for (int num = 1; num <= 3; ++num) {
            const StepSpec step = fixtures::shipped_step(type, num);
            for (const std::string& cle : cles) {
                bool imprime = false; // the step prints this note somewhere
                for (const int longueur : {40, 180, 420, 1500}) {
                    SCOPED_TRACE(type + " " + std::to_string(num) + " " + cle + " " + std::to_string(longueur));
                    StepFormData data = context();
                    data.valeurs[cle] = texte_repere(cle, longueur);
                    const std::map<std::string, int> coupes
                        = caracteres_coupes(step, fiches.catalogue(), data, {cle, "absent"});
                    ASSERT_TRUE(coupes.contains(cle));
                    EXPECT_FALSE(coupes.contains("absent"));
                    const int coupe = coupes.at(cle);
                    const Lu lu = ecrire_et_lire(type, num, cle, data.valeurs[cle]);
                    imprime = imprime || lu.atteint;
                    if (!imprime) {
                        EXPECT_EQ(coupe, 0) << "a note the step never prints is not cut";
                        continue;
                    }
                    EXPECT_EQ(coupe == 0, lu.atteint && lu.entier) << coupe << " announced";
                    if (coupe > 0) {
                        ++annonces;
                        const std::size_t reste = u32(data.valeurs[cle]).size() - static_cast<std::size_t>(coupe);
                        const Lu court = ecrire_et_lire(type, num, cle, debut(data.valeurs[cle], reste));
                        EXPECT_TRUE(court.atteint && court.entier) << coupe << " announced, fewer are too many";
                        const Lu long_ = ecrire_et_lire(type, num, cle, debut(data.valeurs[cle], reste + 1));
                        EXPECT_FALSE(long_.atteint && long_.entier) << coupe << " announced, more are too many";
                    }
                }
            }
        }
    }
    EXPECT_GT(annonces, 0) << "no length reached a zone's limit";
}

} // namespace
} // namespace velmora::ameli

// What the forms drop of the panel's notes, read back from the shipped stand-ins once the engine has written them,
// every step with the toggles that open its zones ticked: what `caracteres_coupes` announces under a note is what
// the forms leave out of it, and cutting that much off makes it print whole; and in a zone that several notes feed,
// a short note prints whole beside a long one on every form it prints on alone.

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

// The forms of a step read back: per form, every field's value.
using Fiches = std::vector<std::map<std::string, std::string>>;

const char* const TYPES[] = {"avk", "aod", "asthme", "anticancer"};

// The full context without notes: each case types its own.
StepFormData context()
{
    StepFormData data = fixtures::full_context();
    data.valeurs["indication"] = "fibrillation atriale";
    for (const char* note : {"conclusions", "alertes", "actions", "echanges"}) {
        data.valeurs.erase(note);
    }
    return data;
}

// A short note of the kind the pharmacist types, named by its first word.
std::string note_courte(const std::string& cle)
{
    return "Repere" + cle + " saignement de nez trois fois ce mois-ci : prescripteur prévenu.";
}

std::u32string u32(const std::string& text)
{
    return QString::fromStdString(text).simplified().toStdU32String();
}

// A text of about `longueur` characters whose first word names it and no other text of the step holds.
std::string texte_repere(const std::string& cle, int longueur)
{
    std::string out = "Repere" + cle;
    for (int i = 1; std::cmp_less(u32(out).size(), longueur); ++i) {
        out += " été" + std::to_string(i);
    }
    return out;
}

std::string debut(const std::string& texte, std::size_t n)
{
    return QString::fromStdU32String(u32(texte).substr(0, n)).toStdString();
}

// The step's forms written from `data` with every toggle ticked, read back.
Fiches ecrire_et_lire(const StepSpec& step, const std::string& type, int num, const StepFormData& data)
{
    fixtures::ProducedStep produced;
    fixtures::produce_step(produced, type, num, data, fixtures::toggle_keys(step));
    Fiches out;
    for (const std::filesystem::path& pdf : produced.paths) {
        out.push_back(fixtures::field_values(pdf));
    }
    return out;
}

// How many characters of `note` the field that loses most of it leaves out: among the fields holding its first
// word, the note's length less the longest beginning of it the field holds; 0 when no field holds it.
std::size_t perdus(const std::string& note, const Fiches& fiches)
{
    const std::u32string tout = u32(note);
    const std::u32string repere = tout.substr(0, tout.find(U' '));
    std::size_t out = 0;
    for (const auto& fiche : fiches) {
        for (const auto& [champ, valeur] : fiche) {
            const std::u32string lu = u32(valeur);
            if (lu.find(repere) == std::u32string::npos) {
                continue;
            }
            std::size_t tenu = tout.size();
            while (lu.find(tout.substr(0, tenu)) == std::u32string::npos) {
                --tenu;
            }
            out = std::max(out, tout.size() - tenu);
        }
    }
    return out;
}

// Whether some field of the form holds the whole note.
bool entiere(const std::string& note, const std::map<std::string, std::string>& fiche)
{
    return std::any_of(fiche.begin(), fiche.end(),
                       [&](const auto& champ) { return u32(champ.second).find(u32(note)) != std::u32string::npos; });
}

std::map<std::string, int> annonce(const StepSpec& step, const StepFormData& data, const std::vector<std::string>& cles)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    return caracteres_coupes(step, fiches.catalogue(), fixtures::with_ticked(step, data, fixtures::toggle_keys(step)),
                             cles);
}

// One note alone at lengths around the zones' limits: the count is what the forms leave out, and that much
// shorter the note prints whole.
TEST(NotesCoupees, WhatIsAnnouncedUnderANoteIsWhatTheFormsLeaveOutOfIt)
{
    int annonces = 0;
    for (const std::string type : TYPES) {
        for (int num = 1; num <= 3; ++num) {
            const StepSpec step = fixtures::shipped_step(type, num);
            for (const std::string& cle : fixtures::notes_du_type(type)) {
                for (const int longueur : {40, 180, 420, 1500}) {
                    SCOPED_TRACE(type + " " + std::to_string(num) + " " + cle + " " + std::to_string(longueur));
                    StepFormData data = context();
                    data.valeurs[cle] = texte_repere(cle, longueur);
                    const std::map<std::string, int> coupes = annonce(step, data, {cle, "absent"});
                    ASSERT_TRUE(coupes.contains(cle));
                    EXPECT_FALSE(coupes.contains("absent"));
                    const int coupe = coupes.at(cle);
                    EXPECT_EQ(coupe, perdus(data.valeurs[cle], ecrire_et_lire(step, type, num, data)));
                    if (coupe > 0) {
                        ++annonces;
                        data.valeurs[cle] = debut(data.valeurs[cle], u32(data.valeurs[cle]).size() - coupe);
                        EXPECT_EQ(perdus(data.valeurs[cle], ecrire_et_lire(step, type, num, data)), 0U)
                            << coupe << " announced, the note that much shorter is still cut";
                    }
                }
            }
        }
    }
    EXPECT_GT(annonces, 0) << "no length reached a zone's limit";
}

// A short note beside a 1000-character one, every ordered pair of the step's notes: the short note whole on every
// form it prints on alone, and under each note what its zones lose.
TEST(NotesCoupees, AShortNoteBesideALongOnePrintsWholeAndEachWarningIsWhatItsZonesLose)
{
    int partages = 0;
    for (const std::string type : TYPES) {
        for (int num = 1; num <= 3; ++num) {
            const StepSpec step = fixtures::shipped_step(type, num);
            const std::vector<std::string>& notes = fixtures::notes_du_type(type);
            for (const std::string& court : notes) {
                StepFormData seule = context();
                seule.valeurs[court] = note_courte(court);
                const Fiches sans_long = ecrire_et_lire(step, type, num, seule);
                for (const std::string& long_ : notes) {
                    if (long_ == court) {
                        continue;
                    }
                    SCOPED_TRACE(type + " " + std::to_string(num) + ": " + court + " beside a long " + long_);
                    StepFormData data = seule;
                    data.valeurs[long_] = texte_repere(long_, 1000);
                    const Fiches lues = ecrire_et_lire(step, type, num, data);
                    ASSERT_EQ(lues.size(), sans_long.size());
                    for (std::size_t i = 0; i < lues.size(); ++i) {
                        if (entiere(seule.valeurs[court], sans_long[i])) {
                            EXPECT_TRUE(entiere(seule.valeurs[court], lues[i])) << "form " << i;
                        }
                    }
                    const std::map<std::string, int> coupes = annonce(step, data, {court, long_});
                    EXPECT_EQ(coupes.at(court), perdus(data.valeurs[court], lues));
                    EXPECT_EQ(coupes.at(long_), perdus(data.valeurs[long_], lues));
                    partages += coupes.at(long_) > 0 ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(partages, 0) << "no long note was cut";
}

} // namespace
} // namespace velmora::ameli

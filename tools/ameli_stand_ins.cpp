// Writes marked stand-ins of the official forms into an `ameli` folder: one blank AcroForm template per form
// under fiches/<theme>/, each page stamped "STAND-IN", the two vaccination vouchers under bon_grippe/ and
// bon_vaccin/, the matching questionnaires.json and decalages.json, and STAND-IN.txt. The real forms are published by the health insurance and are not shipped with the sources;
// these carry the field names, natures and states the engine relies on, so that it can be run and tested.
//
// Usage: velmora_ameli_stand_ins <ameli folder>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

enum class Kind { text, multiline, checkbox, radio, text_with_appearance, under_naming_node, parent_flags, hidden };

struct Field {
    std::string name;
    Kind kind = Kind::text;
    std::string question{};
    std::string nature = "texte";
    std::vector<std::string> states{};
    std::string type{};         // the widget kind a catalogue entry names, when it names one
    bool lists_states = false;  // "etats" written even when empty
};

struct Form {
    std::string id;
    std::vector<Field> fields;
};

const std::vector<std::string> GIRERD_Q{
    "Ce matin, avez-vous oublié de prendre votre médicament ?",
    "Depuis la dernière fois, avez-vous été en panne de médicament ?",
    "Vous est-il arrivé de prendre votre traitement en retard par rapport à l'heure habituelle ?",
    "Vous est-il arrivé de ne pas prendre votre traitement par oubli (mémoire) ?",
    "Avez-vous arrêté de prendre votre traitement en le trouvant plus néfaste qu'utile ?",
    "Pensez-vous avoir trop de médicaments à prendre ?",
};

Field text(const std::string& name, const std::string& question = {})
{
    return {.name = name, .question = question.empty() ? name : question};
}

std::vector<Field> identity()
{
    return {text("Nom"), text("Prénom"), text("Date de naissance"), text("Date"), text("Nom pharmacien"),
            text("Nom pharmacien 2")};
}

std::vector<Field> girerd()
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < GIRERD_Q.size(); ++i) {
        fields.push_back({.name = "Girerd " + std::to_string(i + 1), .kind = Kind::radio, .question = GIRERD_Q[i],
                          .nature = "ouinon", .states = {"OUI", "NON"}});
    }
    fields.push_back({.name = "Total réponses", .kind = Kind::radio, .question = "Total réponses NON",
                      .nature = "ouinon", .states = {"Bonne", "Faible", "Non"}});
    return fields;
}

Field states(const std::string& name, std::vector<std::string> values, const std::string& nature = "partage")
{
    return {.name = name, .kind = Kind::radio, .question = name, .nature = nature, .states = std::move(values)};
}

// The evaluation of the direct oral anticoagulant accompaniment: its nine answer boxes list their export values
// favourable state first (one three-column grid numbered the other way round), then its text and count zones.
std::vector<Field> aod_evaluation()
{
    std::vector<Field> fields = identity();
    for (const Field& f : std::vector<Field>{
             states("Nom spécialité AOD", {"0", "1", "2"}),
             states("pourquoi le traitement est prescrit", {"0", "1", "2"}),
             states("traitement présente des risques", {"2", "1", "0"}),
             states("dose prescrite ", {"0", "1", "2"}),
             states("SI oui, respect", {"0", "1"}, "ouinon"),
             states("Quand prendre le médicament", {"0", "1", "2"}),
             states("Pour le Xarelto", {"0", "1"}, "ouinon"),
             states("Carte traitement anticoagulant", {"0", "1", "2"}),
             states("Intervention bénigne", {"0", "1", "2"}),
             text("Poids"), text("Autres professionnels rencontrés"),
             {.name = "Vérification contre-indications", .kind = Kind::multiline},
             {.name = "Habitudes de vie", .kind = Kind::multiline},
             {.name = "Identification difficultés", .kind = Kind::multiline},
             {.name = "Autres compléments alimentaires", .kind = Kind::multiline},
             {.name = "Doc patient", .kind = Kind::multiline},
             {.name = "Patient vit son traitement", .kind = Kind::multiline},
             {.name = "Bilan entretien", .kind = Kind::multiline},
             {.name = "Remarques/Questions patient", .kind = Kind::multiline},
             text("Date entretien initial"), text("Nombre observance"), text("Nombre surveillance"),
             text("Nombre effets"), text("Nombre vie")}) {
        fields.push_back(f);
    }
    for (Field& f : fields) {
        if (f.question.empty()) {
            f.question = f.name;
        }
    }
    return fields;
}

// The evaluation of the vitamin K antagonist accompaniment: twelve points acquired, partly or not, three yes/no
// boxes, then its sentence and summary zones.
std::vector<Field> avk_evaluation()
{
    std::vector<Field> fields = identity();
    for (const char* name : {"AVK", "spécialité", "risques", "biologique", "dose", "Si oui, respect",
                             "Posologie médecin", "heure de prise", "QUoi faire en cas d'oubli de dose",
                             "Noter les prise sur carnet", "Noter les oublis", "Intervention bénigne"}) {
        fields.push_back(states(name, {"A", "PA", "NA"}));
    }
    for (const char* name : {"Oubli du traitement", "suivi", "Carte traitement avk"}) {
        fields.push_back(states(name, {"OUI", "NON"}, "ouinon"));
    }
    for (const char* name : {"Patient vit son traitement 1", "Habitudes de vie 1", "Identification difficultés 3",
                             "Vérification contre-indications 2", "quoi faire en cas d'oubli", "Bilan entretien 2",
                             "Remarques/Questions patient 2"}) {
        fields.push_back({.name = name, .kind = Kind::multiline, .question = name});
    }
    fields.push_back(text("Autres professionnels rencontrés 2"));
    fields.push_back(text("Date entretien eval"));
    return fields;
}

std::vector<Field> with_fields(std::vector<Field> fields, const std::vector<Field>& more)
{
    for (const Field& f : more) {
        fields.push_back(f);
        if (fields.back().question.empty()) {
            fields.back().question = f.name;
        }
    }
    return fields;
}

Field zone(const std::string& name)
{
    return {.name = name, .kind = Kind::multiline, .question = name};
}

std::vector<Field> aod_suites()
{
    return {states("Présence d\u2019un accompagnant", {"0", "1"}, "ouinon"),
            states("Orientation du patient", {"0", "1"}, "ouinon"), states("Prise de contact", {"0", "1"}, "ouinon")};
}

// The asthma accompaniment's forms, favourable state first in every box. The evaluation lists states on every
// entry (an empty list for a text zone); the thematic forms of the second interview name the widget kind of their
// text entries.
std::vector<Field> asthme_evaluation()
{
    std::vector<Field> fields = identity();
    for (const char* name : {"Prescription", "nommer", "crise", "fond", "posologie crise", "régulier"}) {
        fields.push_back(states(name, {"A", "PA", "NA"}));
    }
    for (const char* name : {"Orientation", "Prise", "Présence"}) {
        fields.push_back(states(name, {"Oui", "Non"}, "ouinon"));
    }
    for (const char* name : {"synhèse", "appréciation", "vivre son asthme", "Document", "Identification", "Bilan",
                             "Remarques"}) {
        fields.push_back(zone(name));
    }
    for (const char* name : {"Pharmacien", "Date entretien", "Nombre principes", "Date principe 1",
                             "Nombre technique", "Date technique 1", "Nombre effets", "Date effets 1",
                             "Nombre observance", "Date observance 1", "Nombre facteurs", "Date facteurs 1",
                             "Durée"}) {
        fields.push_back(text(name));
    }
    for (Field& f : fields) {
        f.lists_states = true;
    }
    return fields;
}

std::vector<Field> asthme_suites(const char* contact)
{
    return {states("Présence", {"Oui", "Non"}, "ouinon"), states("Orientation", {"Oui", "Non"}, "ouinon"),
            states(contact, {"Oui", "Non"}, "ouinon")};
}

std::vector<Field> typed_text_entries(std::vector<Field> fields)
{
    for (Field& f : fields) {
        if (f.nature == "texte") {
            f.type = "Text";
        }
    }
    return fields;
}

std::vector<Form> asthme_forms()
{
    std::vector<Form> all;
    all.push_back({"asthme/01_evaluation", asthme_evaluation()});
    const auto grid = [](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, {"A", "PA", "NA"}));
        }
        return fields;
    };
    all.push_back({"asthme/02_principes",
                   typed_text_entries(with_fields(
                       with_fields(identity(), grid({"compréhension", "nommer", "agir", "avoir sur lui", "cas"})),
                       with_fields(asthme_suites("Prise de contact"),
                                   {zone("Synthèse de l'entretien"), zone("Appréciation des connaissances"),
                                    zone("Conclusion"), zone("La raison de l'arrêt"),
                                    text("Sujet de l'échange")})))});
    all.push_back({"asthme/03_inhalation",
                   typed_text_entries(with_fields(
                       with_fields(identity(), grid({"La technique est-elle acquise ?"})),
                       with_fields(asthme_suites("Contact"), {zone("Synthèse"), zone("Appréciation"),
                                                              zone("Remarques"), text("Contact avec le médecin")})))});
    {
        std::vector<Field> fields = identity();
        for (const Field& f : girerd()) {
            fields.push_back(f);
        }
        all.push_back({"asthme/05_observance",
                       typed_text_entries(with_fields(
                           with_fields(fields, grid({"importance", "arret"})),
                           with_fields(asthme_suites("Prise de contact"),
                                       {zone("Synthèse de l'entretien"), zone("Appréciation"), zone("Conclusion"),
                                        zone("La raison de l'interruption"), text("Sujet de l'échange")})))});
    }
    const auto yes_no = [](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, {"Oui", "Non"}, "ouinon"));
        }
        return fields;
    };
    all.push_back({"asthme/04_effets",
                   with_fields(with_fields(identity(), yes_no({"effets", "crise", "autres", "grippe", "présence",
                                                               "orientation", "contact"})),
                               {zone("conseils"), zone("lesquels"), zone("traitements"), zone("Interagir"),
                                zone("Conclusion"), zone("entretien"), zone("Appréciation"), zone("échange")})});
    all.push_back({"asthme/06_facteurs",
                   with_fields(with_fields(identity(),
                                           yes_no({"Mémo facteurs déclenchants", "Les acariens et moisissures",
                                                   "Les animaux domestiques", "Les pollens", "Les aliments",
                                                   "atmospherique", "interieur", "Tabac actif", "Tabac passif",
                                                   "infection", "facteurs", "temps", "présence", "orientation",
                                                   "contact"})),
                               {zone("Remarques/Questions du patient "), zone("Synthèse de l'entretien et durée"),
                                zone("Apréciation"), text("Contact avec le médecin du patient")})});
    // The conclusions of the year: the lines of the effects and factors interviews, and the evaluation's line
    // that the third interview leaves alone.
    all.push_back({"asthme/07_conclusion",
                   with_fields(with_fields(identity(),
                                           yes_no({"Questions évaluation", "Questions effets", "Questions facteurs",
                                                   "Présence d\u2019un accompagnant évaluation",
                                                   "Présence d\u2019un accompagnant effet",
                                                   "Orientation du patient effet", "Prise de contact effet",
                                                   "Présence d\u2019un accompagnant facteurs",
                                                   "Orientation du patient facteurs", "Prise de contact facteurs"})),
                               {text("Tx évaluation"), text("Date évaluation"), text("Tx effets 2"),
                                text("Date effects 2"), text("Tx facteurs"), text("Date facteurs déclencheurs"),
                                zone("Synthèse entretien effet 2"), text("Date effet 2"),
                                zone("Appréciation connaissance effet 2"), zone("Synthèse entretien facteurs"),
                                text("Date facteurs"), zone("Appréciation connaissance facteurs")})});
    return all;
}

// The vitamin K antagonist effects, daily-life and conclusions forms, identity without the interview date (their
// bare "Date" is the prescriber contact's): knowledge grids A, PA, NA and yes/no boxes OUI, NON, favourable state
// first; the conclusions form holds only the lines of the effects and daily-life interviews and of the close.
std::vector<Form> avk_thematic_forms()
{
    std::vector<Field> base;
    for (const Field& f : identity()) {
        if (f.name != "Date") {
            base.push_back(f);
        }
    }
    const std::vector<std::string> grid{"A", "PA", "NA"};
    const std::vector<std::string> yes_no{"OUI", "NON"};
    const auto grids = [&grid](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, grid));
        }
        return fields;
    };
    const auto boxes = [&yes_no](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, yes_no, "ouinon"));
        }
        return fields;
    };
    std::vector<Field> effets = with_fields(base, grids({"signe de surdosage", "signes de sous-dosage",
                                                         "citer des  contres indiqués", "medocs contres indiqués",
                                                         "injections intramusculaires"}));
    effets = with_fields(effets, boxes({"ressenti signes", "autre traitement que AOD", "Medocs armoire a pharmacie",
                                        "Présence d\u2019un accompagnant", "Orientation du patient",
                                        "Prise de contact"}));
    effets = with_fields(effets, {zone("SI oui, lesquels signes 2"), zone("SI oui, lesquels trairtements 2"),
                                  zone("SI oui, lesquels pharmacie 2"), zone("interactions medicamenteuses 2"),
                                  zone("Remarques/Questions patien 2"), zone("Synthèse de l\u2019entretien et duré 2"),
                                  zone("Appréciation sur le niveau de connaissance du patient 2"), text("Date 2"),
                                  text("Sujet de l'echange 2")});
    std::vector<Field> vie = with_fields(base, grids({"Citer", "Risque", "Règles", "Compléments", "Prévenir",
                                                      "Carte", "Changement"}));
    vie = with_fields(vie, boxes({"Suivi", "accompagnant", "orientation", "contact"}));
    vie = with_fields(vie, {text("Lesquels"), zone("Remarques"), zone("synthèse"), zone("Appréciation"),
                            text("Date"), text("echange")});
    std::vector<Field> conclusion =
        with_fields(base, boxes({"Questions effets", "Questions vie", "Questions fin programme",
                                 "Présence d\u2019un accompagnant effet", "Présence d\u2019un accompagnant vie",
                                 "Orientation du patient effet", "Orientation du patient vie", "Prise de contact effet",
                                 "Prise de contact vie"}));
    for (const char* n : {"Tx effets 2", "Date effets 2", "Tx vie 2", "Date vie 2", "Tx fin 2", "Date fin 2",
                          "Synthèse entretien effet 2", "Date effet 2", "Appréciation connaissance effet 2",
                          "Synthèse entretien vie 2", "Date vi 2", "Appréciation connaissance vie 2"}) {
        conclusion.push_back(text(n));
    }
    return {{"avk/04_effets", effets}, {"avk/05_vie_quotidienne", vie}, {"avk/06_conclusion", conclusion}};
}

// The vitamin K antagonist INR surveillance and observance forms: knowledge grids A, PA, NA, the typed target
// range and test frequency, the three follow-ups as yes/no boxes OUI, NON, the appreciation, synthesis, remarks
// and exchange zones, and the date of the exchange with the prescriber beside the interview's own date.
std::vector<Form> avk_second_interview_forms(const std::vector<Field>& observance_base)
{
    const auto grids = [](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, {"A", "PA", "NA"}));
        }
        return fields;
    };
    const auto follow_ups_and_zones = [](const char* contact) {
        return std::vector<Field>{states("présence", {"OUI", "NON"}, "ouinon"),
                                  states("prescripteur", {"OUI", "NON"}, "ouinon"),
                                  states(contact, {"OUI", "NON"}, "ouinon"),
                                  zone("Appréciation"),
                                  zone("Synthèse"),
                                  zone("Remarques"),
                                  text("Sujet de l'échange"),
                                  text("Date de l'échange")};
    };
    std::vector<Field> surveillance
        = with_fields(identity(), grids({"INR", "dosage", "calendrier", "matin", "résultats", "carnet", "appeler"}));
    surveillance = with_fields(surveillance, {text("Quelle"), text("fréquence")});
    std::vector<Field> observance = with_fields(observance_base, grids({"Risques en cas d'oubli", "Oubli d'une dose"}));
    return {{"avk/02_surveillance", with_fields(surveillance, follow_ups_and_zones("contact"))},
            {"avk/03_observance", with_fields(observance, follow_ups_and_zones("Prise de contact"))}};
}

// The two forms of the oral anticancer sequence. The liaison form: identity, hospital department, pharmacy,
// treatment and the two exchange zones, under the form's own names (trailing blanks, "Coordonnes", the two
// "008" zones). The conclusions form: one column per interview, a synthesis zone and an appreciation zone each
// (numbered along the synthesis row first), and three yes/no boxes listing the favourable state first.
std::vector<Form> anticancer_forms()
{
    Form liaison{"anticancer/00_liaison",
                 {text("001 Nom "), text("002 Prenom "), text("003 NIR "), text("004 Poids"), text("003 Âge"),
                  text("005 Coordonnees service H"), text("005 Coordonnees service H (2)"),
                  text("006 Coordonnees officine"), text("006 Coordonnes officine (2)"),
                  text("007 Traitement prescrit 1"), text("007 Traitement prescrit 2"), zone("008 Echanges"),
                  zone("008 Point attention/alertes 1"), text("Date")}};
    Form conclusion{"anticancer/01_conclusion", identity()};
    for (int n = 1; n <= 6; ++n) {
        conclusion.fields.push_back(zone("Champ de texte " + std::to_string(n)));
    }
    for (const char* entretien : {"initial", "vie quod", "observance"}) {
        for (const char* suite : {"Prevoir présence entretien ", "Prevoir orientation entretien ",
                                  "Prevoir prise de contact entretien "}) {
            conclusion.fields.push_back(states(std::string(suite) + entretien, {"Oui", "Non"}, "ouinon"));
        }
    }
    return {liaison, conclusion};
}

std::vector<Form> forms()
{
    std::vector<Form> all;
    for (const std::string theme : {"avk", "aod", "asthme"}) {
        std::vector<Field> adhesion = identity();
        for (const Field& f : std::vector<Field>{
                 text("Adresse"), text("Adresse_2"), text("Adresse_3"), text("N° immatriculation"), text("Régime"),
                 {.name = "Accord", .kind = Kind::checkbox, .question = "Accord du patient", .nature = "ouinon",
                  .states = {"Oui"}},
                 {.name = "Médecin traitant", .kind = Kind::text_with_appearance, .question = "Médecin traitant"},
                 {.name = "Signature.Lieu", .kind = Kind::under_naming_node, .question = "Fait à"},
                 {.name = "Commentaire", .kind = Kind::parent_flags, .question = "Commentaire"},
                 {.name = "Champ hors page", .kind = Kind::hidden, .question = "Champ hors page"}}) {
            adhesion.push_back(f);
        }
        all.push_back({theme + "/00_adhesion", adhesion});
    }
    all.push_back({"avk/01_evaluation", avk_evaluation()});
    const auto with_girerd = [] {
        std::vector<Field> fields = identity();
        for (const Field& f : girerd()) {
            fields.push_back(f);
        }
        return fields;
    };
    for (Form& form : avk_second_interview_forms(with_girerd())) {
        all.push_back(std::move(form));
    }
    for (Form& form : avk_thematic_forms()) {
        all.push_back(std::move(form));
    }
    all.push_back({"aod/01_evaluation", aod_evaluation()});
    all.push_back({"aod/02_observance",
                   with_fields(with_fields(with_girerd(), {states("Conscience de l'observance", {"0", "1", "2"}),
                                                           states("Risques en cas d'oubli", {"0", "1", "2"}),
                                                           states("Oubli d'une dose", {"0", "1", "2"})}),
                               with_fields(aod_suites(), {zone("Tx Conscience observance"),
                                                          zone("Appreciation des connaissances"),
                                                          zone("Synthese entretien"), text("Sujet de l'echange"),
                                                          text("Sujet de l'echange 2"),
                                                          zone("Remarques/Questions patient"),
                                                          text("Date entretien")}))});
    all.push_back({"aod/03_surveillance",
                   with_fields(identity(), with_fields({states("fonction rénale doit être évaluée", {"0", "1", "2"}),
                                                        states("Situations cliniques", {"0", "1", "2"}),
                                                        states("considéré comme fragile", {"0", "1", "2"}),
                                                        states("boire régulierement", {"0", "1", "2"}),
                                                        states("Taux d'hémoglobine", {"0", "1", "2"})},
                                                       with_fields(aod_suites(), {zone("Appréciation sur le niveau"),
                                                                                  zone("Synthèse de l'entretien"),
                                                                                  text("SUJET DE L'ECHANGE"),
                                                                                  zone("Remarques/Questions patient")})))});
    const auto grids = [](const std::vector<std::string>& names) {
        std::vector<Field> fields;
        for (const std::string& n : names) {
            fields.push_back(states(n, {"0", "1", "2"}));
        }
        return fields;
    };
    // Field names as the forms spell them: a typographic apostrophe, a doubled blank, a list of export values
    // stored the other way round.
    all.push_back({"aod/04_effets",
                   with_fields(with_fields(identity(), {states("signe de surdosage", {"0", "1", "2"}),
                                                        states("ressenti des signes", {"1", "0"}, "ouinon"),
                                                        states("signes de sous-dosage", {"0", "1", "2"}),
                                                        states("autre traitement que AOD", {"0", "1"}, "ouinon"),
                                                        states("medocs contres indiqués", {"0", "1", "2"}),
                                                        states("citer des  contres indiqués", {"2", "1", "0"}),
                                                        states("Medocs armoire a pharmacie", {"0", "1"}, "ouinon"),
                                                        states("injections intramusculaires", {"0", "1", "2"})}),
                               with_fields(aod_suites(),
                                           {zone("SI oui, lesquels signes"), zone("SI oui, lesquels trairtements"),
                                            zone("SI oui, lesquels pharmacie"), zone("interactions medicamenteuses"),
                                            zone("Remarques/Questions patien"), zone("Synthèse de l'entretien et duré"),
                                            zone("Appréciation sur le niveau de connaissance du patient"),
                                            text("Sujet de l'echange")}))});
    all.push_back({"aod/05_vie_quotidienne",
                   with_fields(with_fields(identity(), grids({"Le patient connait il son poids",
                                                              "Alerte-t-il bien son médecin", "Précautions à prendre",
                                                              "En citer 3", "Compléments alimentaires",
                                                              "Prévenir qu'il consulte", "Présente-t-il sa carte AOD"})),
                               with_fields(aod_suites(), {zone("Remarques/Questions patient"),
                                                          zone("Synthèse de l'entretien et durée"),
                                                          zone("Appréciation sur le niveau de connaissance du patient"),
                                                          text("Sujet de l'echange")}))});
    {
        std::vector<Field> conclusion = identity();
        for (const char* n : {"Questions effets", "Questions vie", "Questions fin programme",
                              "Présence d\u2019un accompagnant effet", "Présence d\u2019un accompagnant vie",
                              "Orientation du patient effet", "Orientation du patient vie", "Prise de contact effet",
                              "Prise de contact vie"}) {
            conclusion.push_back(states(n, {"0", "1"}, "ouinon"));
        }
        for (const char* n : {"Tx effets", "Date effets", "Tx vie", "Date vie", "Tx fin", "Date fin",
                              "Synthèse entretien effet", "Date effet", "Appréciation connaissance effet",
                              "Synthèse entretien vie", "Date vi", "Appréciation connaissance vie"}) {
            conclusion.push_back(text(n));
        }
        all.push_back({"aod/06_conclusion", conclusion});
    }
    for (Form& form : asthme_forms()) {
        all.push_back(std::move(form));
    }
    for (Form& form : anticancer_forms()) {
        all.push_back(std::move(form));
    }
    return all;
}

// The label as WinAnsi bytes for the page's own Helvetica (the names are UTF-8, within Latin-1).
std::string latin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[++i]);
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (next & 0x3F)));
        }
    }
    return out;
}

QPDFObjectHandle name(const std::string& n)
{
    return QPDFObjectHandle::newName(n);
}

QPDFObjectHandle rect(double x, double y, double w, double h)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double v : {x, y, x + w, y + h}) {
        array.appendItem(QPDFObjectHandle::newReal(v, 2));
    }
    return array;
}

QPDFObjectHandle box_appearance(QPDF& pdf, const std::string& content)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    stream.getDict().replaceKey("/Type", name("/XObject"));
    stream.getDict().replaceKey("/Subtype", name("/Form"));
    stream.getDict().replaceKey("/BBox", rect(0, 0, 12, 12));
    return stream;
}

QPDFObjectHandle widget(QPDF& pdf, QPDFObjectHandle page, double x, double y, double w, double h)
{
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", name("/Annot"));
    annot.replaceKey("/Subtype", name("/Widget"));
    annot.replaceKey("/Rect", rect(x, y, w, h));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    annot.replaceKey("/P", page);
    return pdf.makeIndirectObject(annot);
}

QPDFObjectHandle button_states(QPDF& pdf, const std::string& state)
{
    QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
    normal.replaceKey("/" + state, box_appearance(pdf, "0 g 2 2 8 8 re f"));
    normal.replaceKey("/Off", box_appearance(pdf, ""));
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", normal);
    return ap;
}

void write_form(const Form& form, const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    const std::string stamp = "BT /F1 28 Tf 0.85 0 0 rg 150 800 Td (STAND-IN) Tj ET\nBT /F1 9 Tf 0 g 40 780 Td ("
                              + form.id + " - formulaire de substitution, sans valeur officielle) Tj ET\n";
    const auto new_page = [&pdf] {
        return pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    };
    std::string content = stamp;
    QPDFObjectHandle page = new_page();
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    // Closes the page being written: its widgets, its font and its text.
    const auto finish_page = [&] {
        page.replaceKey("/Annots", annots);
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    };
    double y = 740;
    for (const Field& field : form.fields) {
        if (y < 80) {
            finish_page();
            content = stamp;
            page = new_page();
            annots = QPDFObjectHandle::newArray();
            y = 740;
        }
        content += "BT /F1 8 Tf 0 g 40 " + std::to_string(static_cast<int>(y) + 4) + " Td (" + latin1(field.name) + ") Tj ET\n";
        switch (field.kind) {
        case Kind::text:
        case Kind::multiline:
        case Kind::text_with_appearance:
        case Kind::hidden: {
            const double h = field.kind == Kind::multiline ? 40 : 16;
            QPDFObjectHandle w = widget(pdf, page, 200, y - (h - 16), 300, h);
            w.replaceKey("/FT", name("/Tx"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            w.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
            if (field.kind == Kind::multiline) {
                w.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
                y -= 24;
            }
            if (field.kind == Kind::text_with_appearance) {
                QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
                ap.replaceKey("/N", box_appearance(pdf, "/Tx BMC EMC"));
                w.replaceKey("/AP", ap);
            }
            fields.appendItem(w);
            if (field.kind != Kind::hidden) {
                annots.appendItem(w);
            }
            break;
        }
        case Kind::checkbox: {
            QPDFObjectHandle w = widget(pdf, page, 200, y, 12, 12);
            w.replaceKey("/FT", name("/Btn"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            w.replaceKey("/AP", button_states(pdf, field.states.front()));
            w.replaceKey("/AS", name("/Off"));
            w.replaceKey("/V", name("/Off"));
            fields.appendItem(w);
            annots.appendItem(w);
            break;
        }
        case Kind::radio: {
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/FT", name("/Btn"));
            parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(49152));
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            parent.replaceKey("/V", name("/Off"));
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            double x = 200;
            for (const std::string& state : field.states) {
                QPDFObjectHandle w = widget(pdf, page, x, y, 12, 12);
                w.replaceKey("/Parent", parent);
                w.replaceKey("/AP", button_states(pdf, state));
                w.replaceKey("/AS", name("/Off"));
                kids.appendItem(w);
                annots.appendItem(w);
                content += "BT /F1 7 Tf 0 g " + std::to_string(static_cast<int>(x) + 14) + " "
                           + std::to_string(static_cast<int>(y) + 3) + " Td (" + state + ") Tj ET\n";
                x += 60;
            }
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            break;
        }
        case Kind::under_naming_node: {
            const std::string parent_name = field.name.substr(0, field.name.find('.'));
            const std::string own = field.name.substr(field.name.find('.') + 1);
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(parent_name));
            QPDFObjectHandle w = widget(pdf, page, 200, y, 300, 16);
            w.replaceKey("/FT", name("/Tx"));
            w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(own));
            w.replaceKey("/Parent", parent);
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            kids.appendItem(w);
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            annots.appendItem(w);
            break;
        }
        case Kind::parent_flags: {
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            parent.replaceKey("/FT", name("/Tx"));
            parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(field.name));
            parent.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
            parent.replaceKey("/Q", QPDFObjectHandle::newInteger(1));
            QPDFObjectHandle w = widget(pdf, page, 200, y - 24, 300, 40);
            w.replaceKey("/Parent", parent);
            QPDFObjectHandle kids = QPDFObjectHandle::newArray();
            kids.appendItem(w);
            parent.replaceKey("/Kids", kids);
            fields.appendItem(parent);
            annots.appendItem(w);
            y -= 24;
            break;
        }
        }
        y -= 26;
    }
    finish_page();
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    acroform.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroform));

    std::filesystem::create_directories(file.parent_path());
    // The writer keeps the name's pointer until it has written.
    const std::string file_name = file.string();
    QPDFWriter writer(pdf, file_name.c_str());
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

// A page of the vouchers' stand-ins: A4, Helvetica under /F1 in its font dictionary, stamped "STAND-IN".
struct VoucherPage {
    QPDFObjectHandle page;
    std::string content;
};

VoucherPage voucher_page(QPDF& pdf, const std::string& title)
{
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    return {page, "BT /F1 28 Tf 0.85 0 0 rg 150 800 Td (STAND-IN) Tj ET\nBT /F1 9 Tf 0 g 40 780 Td (" + latin1(title)
                      + " - formulaire de substitution, sans valeur officielle) Tj ET\n"};
}

std::string number(double v)
{
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

void label(std::string& content, double x, double y, double size, const std::string& text)
{
    content += "BT /F1 " + number(size) + " Tf 0 g " + number(x) + " " + number(y) + " Td (" + latin1(text) + ") Tj ET\n";
}

void frame(std::string& content, double x0, double y0, double x1, double y1)
{
    content += "0.5 w 0 G " + number(x0) + " " + number(y0) + " " + number(x1 - x0) + " " + number(y1 - y0) + " re S\n";
}

void write_voucher(QPDF& pdf, VoucherPage& vp, const std::filesystem::path& file)
{
    vp.page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, vp.content));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(vp.page), false);
    std::filesystem::create_directories(file.parent_path());
    // The writer keeps the name's pointer until it has written.
    const std::string file_name = file.string();
    QPDFWriter writer(pdf, file_name.c_str());
    writer.setStaticID(true);
    writer.setStreamDataMode(qpdf_s_preserve);
    writer.write();
}

// The flu voucher (form 610d): two volets on page 1, the four identity fields with one widget on each volet,
// the printed frames of the pharmacy's boxes at the voucher's coordinates. The fields come in the shapes a real
// form mixes: widgets under one /Parent field, widgets carrying their own /T (one written decomposed), a name
// with odd case and spacing; plus a link annotation that is no widget.
void write_bon_grippe(const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    VoucherPage vp = voucher_page(pdf, "CNAM 610d - bon de vaccination grippe");
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    const double volets[2] = {700, 300};
    label(vp.content, 40, 740, 11, "Volet 1 - délivrance du vaccin");
    label(vp.content, 40, 340, 11, "Volet 2 - injection");
    const auto field_widget = [&](double y, const std::string& text_label) {
        label(vp.content, 40, y + 1.6, 9, text_label);
        QPDFObjectHandle w = widget(pdf, vp.page, 150, y, 300, 14);
        annots.appendItem(w);
        return w;
    };
    const auto parent_field = [&](const std::string& name_text, const std::vector<QPDFObjectHandle>& kids_list) {
        QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        parent.replaceKey("/FT", name("/Tx"));
        parent.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name_text));
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle kid : kids_list) {
            kid.replaceKey("/Parent", parent);
            kids.appendItem(kid);
        }
        parent.replaceKey("/Kids", kids);
        fields.appendItem(parent);
    };
    const auto own_field = [&](QPDFObjectHandle w, const std::string& name_text) {
        w.replaceKey("/FT", name("/Tx"));
        w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name_text));
        fields.appendItem(w);
    };
    std::vector<QPDFObjectHandle> immat;
    std::vector<QPDFObjectHandle> date;
    for (int v = 0; v < 2; ++v) {
        const double y = volets[v];
        immat.push_back(field_widget(y, "N° d'immatriculation"));
        own_field(field_widget(y - 20, "Bénéficiaire"), v == 0 ? "Bénéficiaire" : "Be\xCC\x81ne\xCC\x81" "ficiaire");
        date.push_back(field_widget(y - 40, "Date de naissance et rang"));
        own_field(field_widget(y - 60, "Code organisme"), v == 0 ? "Code organisme" : "  code   ORGANISME ");
    }
    parent_field("N° immat", immat);
    parent_field("Date", date);
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [40 20 200 34] /Border [0 0 0] >>");
    annots.appendItem(pdf.makeIndirectObject(link));
    struct Cadre {
        const char* heading;
        double x0, y0, x1, y1;
    };
    for (const Cadre& c : {Cadre{"Spécialité délivrée", 24, 367, 222, 408}, Cadre{"Date de délivrance", 232, 367, 334, 408},
                           Cadre{"Date d'exécution", 84, 140, 256, 166}, Cadre{"Numéro du lot", 150, 124, 256, 138}}) {
        frame(vp.content, c.x0, c.y0, c.x1, c.y1);
        label(vp.content, c.x0, c.y1 + 3, 7, c.heading);
    }
    vp.page.replaceKey("/Annots", annots);
    QPDFObjectHandle acroform = QPDFObjectHandle::newDictionary();
    acroform.replaceKey("/Fields", fields);
    acroform.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acroform));
    write_voucher(pdf, vp, file);
}

// The other-vaccines voucher (form 611): flat, its combs, lines and frames drawn at the voucher's coordinates.
void write_bon_vaccin(const std::filesystem::path& file)
{
    QPDF pdf;
    pdf.emptyPDF();
    VoucherPage vp = voucher_page(pdf, "CNAM 611 - bon de prise en charge vaccin");
    const auto comb = [&](const std::vector<double>& edges, double y, const std::string& text_label, double label_x) {
        for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
            frame(vp.content, edges[i], y - 2, edges[i + 1], y + 10);
        }
        label(vp.content, label_x, y, 8, text_label);
    };
    comb({199.2, 214.8, 230.0, 244.8, 260.0, 274.8, 290.0, 304.8, 320.0, 335.0, 349.8, 365.0, 380.0, 394.8}, 586.6,
         "N° d'immatriculation", 40);
    comb({399.7, 414.8, 429.6}, 586.6, "", 0);
    label(vp.content, 40, 571.8, 8, "Nom et prénom du bénéficiaire");
    vp.content += "0.5 w 0 G 236 569.2 m 548 569.2 l S\n";
    comb({272.9, 288.1, 302.8, 318.1, 332.9, 348.1, 363.1, 378.1, 392.9}, 555.2, "Date de naissance", 40);
    label(vp.content, 40, 541.9, 8, "Organisme d'affiliation");
    vp.content += "0.5 w 0 G 153.5 539.3 m 548 539.3 l S\n";
    frame(vp.content, 82, 342, 307, 410);
    label(vp.content, 82, 413, 7, "Vaccin prescrit");
    frame(vp.content, 318, 342, 543, 410);
    label(vp.content, 318, 413, 7, "Prescripteur");
    comb({97.2, 112.4, 127.1, 142.4, 157.2, 172.4, 187.4, 202.4, 217.2}, 204.8, "Date", 40);
    write_voucher(pdf, vp, file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: velmora_ameli_stand_ins <ameli folder>\n";
        return 2;
    }
    const std::filesystem::path base(argv[1]);
    nlohmann::ordered_json catalogue = nlohmann::ordered_json::object();
    for (const Form& form : forms()) {
        write_form(form, base / "fiches" / (form.id + ".pdf"));
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Field& field : form.fields) {
            nlohmann::ordered_json entry{{"champ", field.name}, {"question", field.question}, {"nature", field.nature}};
            if (!field.states.empty() || field.lists_states) {
                entry["etats"] = field.states;
            }
            if (!field.type.empty()) {
                entry["type"] = field.type;
            }
            list.push_back(entry);
        }
        catalogue[form.id] = list;
    }
    std::ofstream(base / "questionnaires.json") << catalogue.dump(1) << '\n';
    const nlohmann::ordered_json margins{{"anticancer/00_liaison", {{"003 NIR ", 30}}}};
    std::ofstream(base / "decalages.json") << margins.dump(1) << '\n';
    write_bon_grippe(base / "bon_grippe" / "bon_grippe_610d_2026.pdf");
    write_bon_vaccin(base / "bon_vaccin" / "bon_vaccin_611_2023.pdf");
    std::ofstream(base / "STAND-IN.txt")
        << "STAND-IN: these forms, the two vaccination vouchers, questionnaires.json and decalages.json are stand-ins written by\n"
           "scripts/ameli_stand_ins.sh (tools/ameli_stand_ins.cpp). They are not the health insurance's official\n"
           "forms: every page is stamped STAND-IN and carries no official value. They hold the field names,\n"
           "natures and states the official-form engine relies on, so that it can be run and tested. Replace the\n"
           "folder with the official forms and their catalogue before shipping.\n";
    return 0;
}

#include "stand_in_fields.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ameli/ameli_etape_aod_e3.h"
#include "ameli/step_module.h"

namespace velmora::stand_ins {

namespace {

const std::vector<std::string> GIRERD_Q {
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

// A text zone that receives at most `limit` characters (the step's cut of that zone), labelled `question` or,
// without one, its name.
Field zone(const std::string& name, int limit, const std::string& question = {})
{
    return {.name = name, .question = question.empty() ? name : question, .limit = limit};
}

// The date of the exchange with the prescriber, in a form's contact block: the step writes it only when the
// contact took place, so it is no free text zone that the engine's identity rules would date.
Field contact_date(const std::string& name)
{
    return {.name = name, .question = "Date du contact avec le prescripteur", .nature = "date"};
}

std::vector<Field> identity()
{
    return {text("Nom"),  text("Prénom"),         text("Date de naissance"),
            text("Date"), text("Nom pharmacien"), text("Nom pharmacien 2")};
}

// The identity block of a form whose bare "Date" belongs to its contact block, not to the interview.
std::vector<Field> identity_without_date()
{
    std::vector<Field> fields;
    for (const Field& f : identity()) {
        if (f.name != "Date") {
            fields.push_back(f);
        }
    }
    return fields;
}

std::vector<Field> girerd()
{
    std::vector<Field> fields;
    for (std::size_t i = 0; i < GIRERD_Q.size(); ++i) {
        fields.push_back({.name = "Girerd " + std::to_string(i + 1),
                          .kind = Kind::radio,
                          .question = GIRERD_Q[i],
                          .nature = "ouinon",
                          .states = {"OUI", "NON"}});
    }
    fields.push_back({.name = "Total réponses",
                      .kind = Kind::radio,
                      .question = "Total réponses NON",
                      .nature = "ouinon",
                      .states = {"Bonne", "Faible", "Non"}});
    return fields;
}

Field states(const std::string& name, std::vector<std::string> values, const std::string& nature = "partage")
{
    return {.name = name, .kind = Kind::radio, .question = name, .nature = nature, .states = std::move(values)};
}

std::vector<Field> boxes(const std::vector<std::string>& names, const std::vector<std::string>& values,
                         const std::string& nature)
{
    std::vector<Field> fields;
    for (const std::string& n : names) {
        fields.push_back(states(n, values, nature));
    }
    return fields;
}

std::vector<Field> with_fields(std::vector<Field> fields, const std::vector<Field>& more)
{
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

std::vector<Field> with_girerd(std::vector<Field> fields)
{
    return with_fields(std::move(fields), girerd());
}

// The lines of a conclusions form that belong to interviews held on other dates: a question box, the patient's
// questions and the date of each.
std::vector<Field> other_interview_lines(const std::vector<std::string>& interviews, const std::string& suffix,
                                         const std::vector<std::string>& yes_no)
{
    std::vector<Field> fields;
    for (const std::string& interview : interviews) {
        fields.push_back(states("Questions " + interview, yes_no, "ouinon"));
        fields.push_back(zone("Tx " + interview + suffix, 240));
        fields.push_back(text("Date " + interview + suffix));
    }
    return fields;
}

// The evaluation of the direct oral anticoagulant accompaniment: its nine answer boxes list their export values
// favourable state first (one three-column grid numbered the other way round), then its text zones and the
// count and date of each thematic interview to come.
std::vector<Field> aod_evaluation()
{
    return with_fields(identity(),
                       {states("Nom spécialité AOD", {"0", "1", "2"}),
                        states("pourquoi le traitement est prescrit", {"0", "1", "2"}),
                        states("traitement présente des risques", {"2", "1", "0"}),
                        states("dose prescrite ", {"0", "1", "2"}),
                        states("SI oui, respect", {"0", "1"}, "ouinon"),
                        states("Quand prendre le médicament", {"0", "1", "2"}),
                        states("Pour le Xarelto", {"0", "1"}, "ouinon"),
                        states("Carte traitement anticoagulant", {"0", "1", "2"}),
                        states("Intervention bénigne", {"0", "1", "2"}),
                        text("Poids"),
                        text("Autres professionnels rencontrés"),
                        zone("Vérification contre-indications", 300),
                        zone("Habitudes de vie", 300),
                        zone("Identification difficultés", 300),
                        zone("Autres compléments alimentaires", 250),
                        zone("Doc patient", 300),
                        zone("Patient vit son traitement", 170),
                        zone("Bilan entretien", 330),
                        zone("Remarques/Questions patient", 330),
                        text("Date entretien initial"),
                        text("Nombre observance"),
                        text("Date observance"),
                        text("Nombre surveillance"),
                        text("Date surveillance"),
                        text("Nombre effets"),
                        text("Date effets"),
                        text("Nombre vie"),
                        text("Date vie")});
}

// The evaluation of the vitamin K antagonist accompaniment: twelve points acquired, partly or not, three yes/no
// boxes, then its sentence and summary zones.
std::vector<Field> avk_evaluation()
{
    std::vector<Field> fields = identity();
    fields = with_fields(fields,
                         boxes({"AVK", "spécialité", "risques", "biologique", "dose", "Si oui, respect",
                                "Posologie médecin", "heure de prise", "QUoi faire en cas d'oubli de dose",
                                "Noter les prise sur carnet", "Noter les oublis", "Intervention bénigne"},
                               {"A", "PA", "NA"}, "partage"));
    fields = with_fields(fields,
                         boxes({"Oubli du traitement", "suivi", "Carte traitement avk"}, {"OUI", "NON"}, "ouinon"));
    return with_fields(fields,
                       {zone("Patient vit son traitement 1", 240), zone("Habitudes de vie 1", 400),
                        zone("Identification difficultés 3", 400), zone("Vérification contre-indications 2", 400),
                        zone("quoi faire en cas d'oubli", 600), zone("Bilan entretien 2", 400),
                        zone("Remarques/Questions patient 2", 400), text("Autres professionnels rencontrés 2"),
                        text("Date entretien eval")});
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
    fields = with_fields(fields,
                         boxes({"Prescription", "nommer", "crise", "fond", "posologie crise", "régulier"},
                               {"A", "PA", "NA"}, "partage"));
    fields = with_fields(fields, boxes({"Orientation", "Prise", "Présence"}, {"Oui", "Non"}, "ouinon"));
    fields
        = with_fields(fields,
                      {zone("synhèse", 150), zone("appréciation", 118), zone("vivre son asthme", 190),
                       zone("Document", 190), zone("Identification", 190), zone("Bilan", 330), zone("Remarques", 330)});
    for (const char* name : {"Pharmacien", "Date entretien", "Nombre principes", "Date principe 1", "Nombre technique",
                             "Date technique 1", "Nombre effets", "Date effets 1", "Nombre observance",
                             "Date observance 1", "Nombre facteurs", "Date facteurs 1", "Durée"}) {
        fields.push_back(text(name));
    }
    for (Field& f : fields) {
        f.lists_states = true;
    }
    return fields;
}

std::vector<Field> asthme_suites(const char* contact)
{
    return boxes({"Présence", "Orientation", contact}, {"Oui", "Non"}, "ouinon");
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

std::vector<Field> grid(const std::vector<std::string>& names)
{
    return boxes(names, {"A", "PA", "NA"}, "partage");
}

std::vector<Field> asthme_yes_no(const std::vector<std::string>& names)
{
    return boxes(names, {"Oui", "Non"}, "ouinon");
}

std::vector<Form> asthme_forms()
{
    std::vector<Form> all;
    all.push_back({"asthme/01_evaluation", asthme_evaluation()});
    all.push_back({"asthme/02_principes",
                   typed_text_entries(with_fields(
                       with_fields(identity(), grid({"compréhension", "nommer", "agir", "avoir sur lui", "cas"})),
                       with_fields(asthme_suites("Prise de contact"),
                                   {zone("Synthèse de l'entretien", 300), zone("Appréciation des connaissances", 300),
                                    zone("Conclusion", 260), zone("La raison de l'arrêt", 500),
                                    zone("Sujet de l'échange", 150)})))});
    all.push_back(
        {"asthme/03_inhalation",
         typed_text_entries(with_fields(with_fields(identity(), grid({"La technique est-elle acquise ?"})),
                                        with_fields(asthme_suites("Contact"),
                                                    {zone("Synthèse", 300), zone("Appréciation", 300),
                                                     zone("Remarques", 500), zone("Contact avec le médecin", 150)})))});
    all.push_back(
        {"asthme/05_observance",
         typed_text_entries(with_fields(
             with_fields(with_girerd(identity()), grid({"importance", "arret"})),
             with_fields(asthme_suites("Prise de contact"),
                         {zone("Synthèse de l'entretien", 300), zone("Appréciation", 300), zone("Conclusion", 260),
                          text("La raison de l'interruption"), zone("Sujet de l'échange", 150)})))});
    all.push_back({"asthme/04_effets",
                   with_fields(with_fields(identity_without_date(),
                                           asthme_yes_no({"effets", "crise", "autres", "grippe", "présence",
                                                          "orientation", "contact"})),
                               {zone("conseils", 300), zone("lesquels", 300), zone("traitements", 260),
                                zone("Interagir", 260), zone("Conclusion", 700), zone("entretien", 700),
                                zone("Appréciation", 700), zone("échange", 260), contact_date("Date")})});
    all.push_back(
        {"asthme/06_facteurs",
         with_fields(
             with_fields(identity_without_date(),
                         asthme_yes_no({"Mémo facteurs déclenchants", "Les acariens et moisissures",
                                        "Les animaux domestiques", "Les pollens", "Les aliments", "atmospherique",
                                        "interieur", "Tabac actif", "Tabac passif", "infection", "facteurs", "temps",
                                        "présence", "orientation", "contact"})),
             {zone("Remarques/Questions du patient ", 700), zone("Synthèse de l'entretien et durée", 700),
              zone("Apréciation", 700), zone("Contact avec le médecin du patient", 260), contact_date("Date")})});
    // The conclusions of the year: the lines of the effects and factors interviews, and the evaluation's line
    // that the third interview leaves alone.
    all.push_back(
        {"asthme/07_conclusion",
         with_fields(with_fields(identity(),
                                 asthme_yes_no({"Questions évaluation", "Questions effets", "Questions facteurs",
                                                "Présence d\u2019un accompagnant évaluation",
                                                "Présence d\u2019un accompagnant effet", "Orientation du patient effet",
                                                "Prise de contact effet", "Présence d\u2019un accompagnant facteurs",
                                                "Orientation du patient facteurs", "Prise de contact facteurs"})),
                     {zone("Tx évaluation", 260), text("Date évaluation"), zone("Tx effets 2", 260),
                      text("Date effects 2"), zone("Tx facteurs", 260), text("Date facteurs déclencheurs"),
                      zone("Synthèse entretien effet 2", 700), text("Date effet 2"),
                      zone("Appréciation connaissance effet 2", 700), zone("Synthèse entretien facteurs", 700),
                      text("Date facteurs"), zone("Appréciation connaissance facteurs", 700)})});
    return all;
}

// The vitamin K antagonist effects, daily-life and conclusions forms, identity without the interview date (their
// bare "Date" is the prescriber contact's): knowledge grids A, PA, NA and yes/no boxes OUI, NON, favourable state
// first; the conclusions form holds the lines of every interview of the year, of which the third interview fills
// those of the effects and daily-life interviews and of the close.
std::vector<Form> avk_thematic_forms()
{
    const std::vector<std::string> yes_no {"OUI", "NON"};
    std::vector<Field> effets
        = with_fields(identity_without_date(),
                      grid({"signe de surdosage", "signes de sous-dosage", "citer des  contres indiqués",
                            "medocs contres indiqués", "injections intramusculaires"}));
    effets = with_fields(effets,
                         boxes({"ressenti signes", "autre traitement que AOD", "Medocs armoire a pharmacie",
                                "Présence d\u2019un accompagnant", "Orientation du patient", "Prise de contact"},
                               yes_no, "ouinon"));
    effets
        = with_fields(effets,
                      {zone("SI oui, lesquels signes 2", 230), text("SI oui, lesquels trairtements 2"),
                       text("SI oui, lesquels pharmacie 2"), zone("interactions medicamenteuses 2", 90),
                       zone("Remarques/Questions patien 2", 900), zone("Synthèse de l\u2019entretien et duré 2", 420),
                       zone("Appréciation sur le niveau de connaissance du patient 2", 460), contact_date("Date 2"),
                       zone("Sujet de l'echange 2", 200)});
    std::vector<Field> vie = with_fields(
        identity_without_date(), grid({"Citer", "Risque", "Règles", "Compléments", "Prévenir", "Carte", "Changement"}));
    vie = with_fields(vie, boxes({"Suivi", "accompagnant", "orientation", "contact"}, yes_no, "ouinon"));
    vie = with_fields(vie,
                      {text("Lesquels"), zone("Remarques", 900), zone("synthèse", 420), zone("Appréciation", 460),
                       contact_date("Date"), zone("echange", 200)});
    std::vector<Field> conclusion = with_fields(
        identity_without_date(),
        boxes({"Questions effets", "Questions vie", "Questions fin programme", "Présence d\u2019un accompagnant effet",
               "Présence d\u2019un accompagnant vie", "Orientation du patient effet", "Orientation du patient vie",
               "Prise de contact effet", "Prise de contact vie"},
              yes_no, "ouinon"));
    conclusion
        = with_fields(conclusion, other_interview_lines({"évaluation", "surveillance", "observance"}, " 2", yes_no));
    conclusion = with_fields(conclusion,
                             {zone("Tx effets 2", 230), text("Date effets 2"), zone("Tx vie 2", 230),
                              text("Date vie 2"), zone("Tx fin 2", 230), text("Date fin 2"),
                              zone("Synthèse entretien effet 2", 460), text("Date effet 2"),
                              zone("Appréciation connaissance effet 2", 520), zone("Synthèse entretien vie 2", 460),
                              text("Date vi 2"), zone("Appréciation connaissance vie 2", 520)});
    return {{"avk/04_effets", effets}, {"avk/05_vie_quotidienne", vie}, {"avk/06_conclusion", conclusion}};
}

// The vitamin K antagonist INR surveillance and observance forms: knowledge grids A, PA, NA, the typed target
// range and test frequency, the three follow-ups as yes/no boxes OUI, NON, the appreciation, synthesis, remarks
// and exchange zones, and the date of the exchange with the prescriber beside the interview's own date.
std::vector<Form> avk_second_interview_forms()
{
    const auto follow_ups_and_zones = [](const char* contact) {
        return with_fields(boxes({"présence", "prescripteur", contact}, {"OUI", "NON"}, "ouinon"),
                           {zone("Appréciation", 300), zone("Synthèse", 300), zone("Remarques", 400),
                            zone("Sujet de l'échange", 140), text("Date de l'échange")});
    };
    std::vector<Field> surveillance
        = with_fields(identity(), grid({"INR", "dosage", "calendrier", "matin", "résultats", "carnet", "appeler"}));
    surveillance = with_fields(surveillance, {text("Quelle"), text("fréquence")});
    const std::vector<Field> observance
        = with_fields(with_girerd(identity()), grid({"Risques en cas d'oubli", "Oubli d'une dose"}));
    return {{"avk/02_surveillance", with_fields(surveillance, follow_ups_and_zones("contact"))},
            {"avk/03_observance", with_fields(observance, follow_ups_and_zones("Prise de contact"))}};
}

std::vector<Form> aod_forms()
{
    const std::vector<std::string> grid3 {"0", "1", "2"};
    std::vector<Form> all;
    all.push_back({"aod/01_evaluation", aod_evaluation()});
    all.push_back(
        {"aod/02_observance",
         with_fields(with_fields(with_girerd(identity()),
                                 boxes({"Conscience de l'observance", "Risques en cas d'oubli", "Oubli d'une dose"},
                                       grid3, "partage")),
                     with_fields(aod_suites(),
                                 {zone("Tx Conscience observance", 300), zone("Appreciation des connaissances", 300),
                                  zone("Synthese entretien", 260), zone("Sujet de l'echange", 230),
                                  zone("Sujet de l'echange 2", 230), zone("Remarques/Questions patient", 480),
                                  text("Date entretien")}))});
    all.push_back(
        {"aod/03_surveillance",
         with_fields(
             identity(),
             with_fields(boxes({"fonction rénale doit être évaluée", "Situations cliniques", "considéré comme fragile",
                                "boire régulierement", "Taux d'hémoglobine"},
                               grid3, "partage"),
                         with_fields(aod_suites(),
                                     {zone("Appréciation sur le niveau", 300), zone("Synthèse de l'entretien", 260),
                                      zone("SUJET DE L'ECHANGE", 300), zone("Remarques/Questions patient", 480)})))});
    // Field names as the forms spell them: a typographic apostrophe, a doubled blank, a list of export values
    // stored the other way round.
    all.push_back(
        {"aod/04_effets",
         with_fields(
             with_fields(
                 identity_without_date(),
                 {states("signe de surdosage", grid3), states("ressenti des signes", {"1", "0"}, "ouinon"),
                  states("signes de sous-dosage", grid3), states("autre traitement que AOD", {"0", "1"}, "ouinon"),
                  states("medocs contres indiqués", grid3), states("citer des  contres indiqués", {"2", "1", "0"}),
                  states("Medocs armoire a pharmacie", {"0", "1"}, "ouinon"),
                  states("injections intramusculaires", grid3)}),
             with_fields(aod_suites(),
                         {text("SI oui, lesquels signes"), text("SI oui, lesquels trairtements"),
                          text("SI oui, lesquels pharmacie"), zone("interactions medicamenteuses", 240),
                          zone("Remarques/Questions patien", 320), zone("Synthèse de l'entretien et duré", 320),
                          zone("Appréciation sur le niveau de connaissance du patient", 320),
                          zone("Sujet de l'echange", 200), contact_date("Date")}))});
    all.push_back({"aod/05_vie_quotidienne",
                   with_fields(with_fields(identity_without_date(),
                                           boxes({"Le patient connait il son poids", "Alerte-t-il bien son médecin",
                                                  "Précautions à prendre", "En citer 3", "Compléments alimentaires",
                                                  "Prévenir qu'il consulte", "Présente-t-il sa carte AOD"},
                                                 grid3, "partage")),
                               with_fields(aod_suites(),
                                           {zone("Remarques/Questions patient", 320),
                                            zone("Synthèse de l'entretien et durée", 320),
                                            zone("Appréciation sur le niveau de connaissance du patient", 320),
                                            zone("Sujet de l'echange", 200), contact_date("Date")}))});
    std::vector<Field> conclusion = with_fields(
        identity(),
        boxes({"Questions effets", "Questions vie", "Questions fin programme", "Présence d\u2019un accompagnant effet",
               "Présence d\u2019un accompagnant vie", "Orientation du patient effet", "Orientation du patient vie",
               "Prise de contact effet", "Prise de contact vie"},
              {"0", "1"}, "ouinon"));
    conclusion
        = with_fields(conclusion, other_interview_lines({"évaluation", "observance", "surveillance"}, "", {"0", "1"}));
    conclusion
        = with_fields(conclusion,
                      {zone("Tx effets", 240), text("Date effets"), zone("Tx vie", 240), text("Date vie"),
                       zone("Tx fin", 240), text("Date fin"), zone("Synthèse entretien effet", 320), text("Date effet"),
                       zone("Appréciation connaissance effet", 320), zone("Synthèse entretien vie", 320),
                       text("Date vi"), zone("Appréciation connaissance vie", 320)});
    all.push_back({"aod/06_conclusion", conclusion});
    // The third interview's forms are written by the value of their digits, whatever order the catalogue keeps.
    for (Form& form : all) {
        if (form.id == "aod/04_effets" || form.id == "aod/05_vie_quotidienne" || form.id == "aod/06_conclusion") {
            for (Field& field : form.fields) {
                field.digits_by_value = true;
            }
        }
    }
    return all;
}

// The two forms of the oral anticancer sequence. The liaison form: identity, hospital department, pharmacy,
// treatment and the two exchange zones, under the form's own names (trailing blanks, "Coordonnes", the two
// "008" zones); the form's names of the two "008" zones are crossed, so each is labelled by what the form prints
// there: the side effects under "008 Echanges", the exchanges under "008 Point attention/alertes 1". The conclusions
// form: one column per interview, a synthesis zone and an appreciation zone each (numbered along the synthesis row
// first), and three yes/no boxes listing the favourable state first.
std::vector<Form> anticancer_forms()
{
    Form liaison {"anticancer/00_liaison",
                  {text("001 Nom "), text("002 Prenom "), text("003 NIR "), text("004 Poids"), text("003 Âge"),
                   text("005 Coordonnees service H"), text("005 Coordonnees service H (2)"),
                   zone("006 Coordonnees officine", 70), zone("006 Coordonnes officine (2)", 78),
                   zone("007 Traitement prescrit 1", 78), text("007 Traitement prescrit 2"),
                   zone("008 Echanges", 430, "Points d'attention / alertes (effets indésirables signalés)"),
                   zone("008 Point attention/alertes 1", 430, "Échanges avec le service hospitalier"), text("Date")}};
    Form conclusion {"anticancer/01_conclusion", identity()};
    for (int n = 1; n <= 6; ++n) {
        conclusion.fields.push_back(zone("Champ de texte " + std::to_string(n), n <= 3 ? 260 : 240));
    }
    for (const char* entretien : {"initial", "vie quod", "observance"}) {
        for (const char* suite :
             {"Prevoir présence entretien ", "Prevoir orientation entretien ", "Prevoir prise de contact entretien "}) {
            conclusion.fields.push_back(states(std::string(suite) + entretien, {"Oui", "Non"}, "ouinon"));
        }
    }
    return {liaison, conclusion};
}

// The adhesion form of an accompaniment: identity, the patient's address and the pharmacy's on two lines, the
// consent box, and the widget shapes a real form mixes (an appearance already drawn, a field under a naming
// node, flags on the parent, a field off the page).
Form adhesion(const std::string& theme)
{
    return {
        theme + "/00_adhesion",
        with_fields(identity(),
                    {text("Adresse"),
                     text("Adresse_2", "Adresse de la pharmacie"),
                     text("Adresse_3", "Code postal et ville de la pharmacie"),
                     text("N° immatriculation"),
                     text("Régime"),
                     {.name = "Accord",
                      .kind = Kind::checkbox,
                      .question = "Accord du patient",
                      .nature = "ouinon",
                      .states = {"Oui"}},
                     {.name = "Médecin traitant", .kind = Kind::text_with_appearance, .question = "Médecin traitant"},
                     {.name = "Signature.Lieu", .kind = Kind::under_naming_node, .question = "Fait à"},
                     {.name = "Commentaire", .kind = Kind::parent_flags, .question = "Commentaire", .limit = 300},
                     {.name = "Champ hors page", .kind = Kind::hidden, .question = "Champ hors page"}})};
}

// A zone that prints a free input of a step is sized for the most characters the panel lets the pharmacist type.
void size_free_input_zones(std::vector<Form>& all)
{
    const std::vector<ameli::FreeInput> inputs = ameli::free_inputs(ameli::compiled_step_modules());
    for (Form& form : all) {
        for (Field& field : form.fields) {
            for (const ameli::FreeInput& input : inputs) {
                if (input.fiche == form.id
                    && ameli::cle_nom_lisible(input.champ) == ameli::cle_nom_lisible(field.name)) {
                    field.limit = std::max(field.limit, input.longueur_max);
                }
            }
        }
    }
}

bool digit(const std::string& state)
{
    return state.size() == 1 && state[0] >= '0' && state[0] <= '9';
}

bool all_digits(const std::vector<std::string>& states)
{
    return !states.empty() && std::all_of(states.begin(), states.end(), digit);
}

} // namespace

std::vector<std::string> columns(const Field& field)
{
    std::vector<std::string> out = field.states;
    if (field.digits_by_value && all_digits(out)) {
        std::sort(out.begin(), out.end());
    }
    return out;
}

std::string caption(const Field& field, const std::string& state)
{
    if (!all_digits(field.states)) {
        return state;
    }
    const std::vector<std::string> meanings = field.states.size() == 3 ? std::vector<std::string> {"A", "PA", "NA"}
                                                                       : std::vector<std::string> {"OUI", "NON"};
    const std::vector<std::string> order = columns(field);
    const auto index = static_cast<std::size_t>(std::find(order.begin(), order.end(), state) - order.begin());
    return order.size() == meanings.size() && index < meanings.size() ? meanings[index] : state;
}

std::vector<Form> forms()
{
    std::vector<Form> all;
    for (const std::string theme : {"avk", "aod", "asthme"}) {
        all.push_back(adhesion(theme));
    }
    all.push_back({"avk/01_evaluation", avk_evaluation()});
    for (Form& form : avk_second_interview_forms()) {
        all.push_back(std::move(form));
    }
    for (Form& form : avk_thematic_forms()) {
        all.push_back(std::move(form));
    }
    for (Form& form : aod_forms()) {
        all.push_back(std::move(form));
    }
    for (Form& form : asthme_forms()) {
        all.push_back(std::move(form));
    }
    for (Form& form : anticancer_forms()) {
        all.push_back(std::move(form));
    }
    size_free_input_zones(all);
    return all;
}

} // namespace velmora::stand_ins

#include "entretien/chronic_catalogue.h"

#include <algorithm>
#include <stdexcept>

#include "entretien/chronic_billing.h"
#include "entretien/documents_folders.h"
#include "entretien/molecule_banner.h"

namespace velmora::entretien {

namespace {

std::optional<StatusBanner> avk_banner(std::string_view text, const MoleculeFiches&) { return avk_inr_status(text); }
std::optional<StatusBanner> aod_banner(std::string_view text, const MoleculeFiches&) { return aod_oubli_status(text); }

const FieldList& free_texts()
{
    static const FieldList texts{{"conclusions", "Conclusions"}, {"alertes", "Points de vigilance"}, {"actions", "Conseils délivrés"}};
    return texts;
}

AccompanimentTheme observance_theme() { return {"Observance (Girerd)", {}, true, false}; }

AccompanimentEntry avk_entry(const platform::FolderInputs& inputs)
{
    AccompanimentEntry e;
    e.title = "Entretien AVK";
    e.title_pdf = "FICHE ENTRETIEN AVK";
    e.palette = PAL_AVK;
    e.color = chronic_rgb("avk");
    e.fields = {{"nom", "Nom"}, {"prenom", "Prénom"}, {"naissance", "Date de naissance"}, {"molecule", "AVK prescrit"},
                {"indication", "Indication"}, {"inr", "Dernier INR (facultatif)"}, {"medecin", "Médecin"},
                {"pharmacien", "Pharmacien"}};
    e.banner = BannerBinding{"inr", avk_banner};
    e.free_texts = free_texts();
    e.molecule_choices = {"fluindione (Previscan)", "warfarine (Coumadine)", "acénocoumarol (Sintrom, Mini-Sintrom)"};
    e.billing = BillingBinding{.family = "anticoag_asthme"};
    e.out_dir = _outdir("Entretiens AVK", inputs);
    e.footer = "Velmora · Entretien AVK (accompagnement patient chronique)";
    e.prefix = "Entretien_AVK";
    e.done_cat = "AVK_INTERVIEW_DONE";
    e.done_label = "Entretien AVK réalisé";
    e.eval = EvalSpec{
        "girerd",
        {{"Sait à quoi sert son traitement AVK et connaît ses risques.", std::nullopt},
         {"Sait que le traitement nécessite une surveillance de l'INR.", "surveillance"},
         {"Sait reconnaître un signe d'alerte (saignement ou caillot).", "securite"},
         {"Connaît sa dose et la prend régulièrement.", "observance"},
         {"Sait quoi faire en cas d'oubli.", "observance"},
         {"Connaît les précautions au quotidien (alimentation, soignants).", "vie_quotidienne"}},
        {{"À expliquer si le patient ne sait pas",
          {"Rôle de l'AVK : fluidifier le sang pour éviter les caillots (selon l'indication).",
           "Les thèmes non maîtrisés seront approfondis aux entretiens 2 et 3."}}},
    };
    e.theme_order = {"surveillance", "securite", "vie_quotidienne", "observance"};
    e.themes["surveillance"] = {
        "Surveillance INR",
        {{"Surveillance INR",
          {"Connaît la valeur de son INR cible.", "Contrôle l'INR ≥ 1×/mois, toujours au même laboratoire, le matin.",
           "Note systématiquement les résultats dans son carnet AVK."},
          {{"À expliquer — l'INR",
            {"L'INR mesure la vitesse de coagulation ; sans traitement il vaut 1.",
             "Zone cible souvent 2 à 3 (parfois 3 à 4,5). < 2 : risque de caillot ; > cible : risque de saignement.",
             "Contrôle au moins 1×/mois et 3-4 j après tout changement de traitement.",
             "Prise de sang le matin (résultat transmis au médecin le jour même) ; l'AVK se prend de préférence le "
             "soir, pour ajuster la dose le soir même."}}}}},
    };
    e.themes["securite"] = {
        "Signes d'alerte",
        {{"Signes d'alerte",
          {"Reconnaît un surdosage (saignements) et la conduite à tenir.",
           "Reconnaît un sous-dosage (phlébite / EP / AVC).",
           "Sait que toute injection intramusculaire est contre-indiquée."},
          {{"À expliquer — surdosage (saignement)",
            {"Banals : gencives, nez, hémorragie de l'œil (conjonctive), hématomes, règles abondantes.",
             "Inquiétants → médecin : sang dans urines/selles, selles noires, crachats/vomissements sanglants, "
             "saignement qui ne s'arrête pas.",
             "Signes trompeurs (peuvent révéler un saignement interne) : fatigue, pâleur, essoufflement, mal de tête "
             "qui ne cède pas aux antalgiques, malaise inexpliqué."}},
           {"À expliquer — sous-dosage (caillot) → urgence",
            {"Phlébite (jambe gonflée douloureuse), embolie pulmonaire (essoufflement brutal), AVC (bouche déformée, "
             "faiblesse d'un côté)."}}}}},
    };
    e.themes["vie_quotidienne"] = {
        "Vie quotidienne & alimentation",
        {{"Vie quotidienne & alimentation",
          {"Apport en vitamine K régulier et sans excès.", "Signale son traitement à tout soignant (carte AVK).",
           "Ne prend aucun médicament / tisane sans avis."},
          {{"À expliquer — vitamine K & interactions",
            {"Aucun aliment interdit : apport régulier et sans excès. Riches en vit. K : brocolis, choux, chou-fleur, "
             "choux de Bruxelles, épinards, laitue, tomates.",
             "Contre-indiqués : aspirine, miconazole (y compris gel buccal), millepertuis. Les AINS majorent aussi le "
             "risque de saignement — aucun médicament, tisane ou complément sans avis.",
             "Oubli : dose rattrapable ≤ 8 h après l'heure habituelle ; au-delà → sauter, jamais doubler ; le "
             "signaler au contrôle INR."}}}}},
    };
    e.themes["observance"] = observance_theme();
    return e;
}

AccompanimentEntry aod_entry(const platform::FolderInputs& inputs)
{
    AccompanimentEntry e;
    e.title = "Entretien AOD";
    e.title_pdf = "FICHE ENTRETIEN AOD";
    e.palette = PAL_AOD;
    e.color = chronic_rgb("aod");
    e.fields = {{"nom", "Nom"}, {"prenom", "Prénom"}, {"naissance", "Date de naissance"}, {"molecule", "AOD prescrit"},
                {"indication", "Indication"}, {"medecin", "Médecin"}, {"pharmacien", "Pharmacien"}};
    e.banner = BannerBinding{"molecule", aod_banner};
    e.free_texts = free_texts();
    e.molecule_choices = {"apixaban (Eliquis)", "rivaroxaban (Xarelto)", "édoxaban (Lixiana)", "dabigatran (Pradaxa)"};
    e.billing = BillingBinding{.family = "anticoag_asthme"};
    e.out_dir = _outdir("Entretiens AOD", inputs);
    e.footer = "Velmora · Entretien AOD (accompagnement patient chronique)";
    e.prefix = "Entretien_AOD";
    e.done_cat = "AOD_INTERVIEW_DONE";
    e.done_label = "Entretien AOD réalisé";
    e.eval = EvalSpec{
        "girerd",
        {{"Sait à quoi sert son AOD.", std::nullopt},
         {"A compris qu'il n'y a pas d'INR mais une surveillance rénale + hémoglobine.", "surveillance"},
         {"Connaît les médicaments à éviter (AINS, aspirine, millepertuis).", "interactions"},
         {"Connaît sa dose et son rythme (1 ou 2 prises/j) et les respecte.", "observance"},
         {"Sait quoi faire en cas d'oubli.", "observance"},
         {"Connaît les précautions au quotidien.", "vie_quotidienne"}},
        {{"À expliquer si le patient ne sait pas",
          {"L'AOD fluidifie le sang ; pas d'INR de routine, mais une prise de sang (fonction rénale + hémoglobine) "
           "≥ 1×/an.",
           "La conduite en cas d'oubli dépend de la molécule (voir bandeau ci-dessus)."}}},
    };
    e.theme_order = {"surveillance", "interactions", "vie_quotidienne", "observance"};
    e.themes["surveillance"] = {
        "Surveillance & signes",
        {{"Surveillance & signes",
          {"Sait que le suivi porte sur la fonction rénale ET l'hémoglobine (≥ 1×/an).",
           "Reconnaît un saignement anormal et un signe de caillot.",
           "Sait que toute injection intramusculaire est contre-indiquée."},
          {{"À expliquer — surveillance & signes",
            {"Pas d'INR, mais une prise de sang (fonction rénale + hémoglobine) au moins 1×/an ; le rein élimine le "
             "médicament.",
             "Surdosage → saignements (gencives, urines/selles, hématomes ; signes trompeurs : fatigue, pâleur, "
             "essoufflement) ; sous-dosage → caillot (AVC si FA, phlébite).",
             "Toute injection intramusculaire est contre-indiquée ; les injections sous-cutanées restent "
             "possibles."}}}}},
    };
    e.themes["interactions"] = {
        "Interactions & automédication",
        {{"Interactions & automédication",
          {"Évite AINS et aspirine sans avis.", "Évite le millepertuis (baisse d'efficacité).",
           "Signale son traitement à tout soignant."},
          {{"À expliquer — interactions",
            {"AINS et aspirine majorent le risque de saignement ; millepertuis diminue l'efficacité.",
             "Toujours signaler le traitement avant un soin (dentiste, chirurgie)."}}}}},
    };
    e.themes["vie_quotidienne"] = {
        "Vie quotidienne",
        {{"Vie quotidienne",
          {"Alerte le médecin en cas d'amaigrissement (faible poids = risque hémorragique).",
           "Prévient avant tout geste à risque (soins dentaires, chirurgie).", "Pas de complément alimentaire sans avis."},
          {{"À expliquer — au quotidien",
            {"Un faible poids augmente le risque de saignement (< 50 kg pour le dabigatran, < 60 kg pour "
             "apixaban/rivaroxaban) : signaler tout amaigrissement au médecin.",
             "Prévenir avant tout geste à risque de saignement ; bien s'hydrater (fonction rénale)."}}}}},
    };
    e.themes["observance"] = observance_theme();
    return e;
}

AccompanimentEntry asthme_entry(const platform::FolderInputs& inputs)
{
    AccompanimentEntry e;
    e.title = "Entretien asthme";
    e.title_pdf = "FICHE ENTRETIEN ASTHME";
    e.palette = PAL_ASTHME;
    e.color = chronic_rgb("asthme");
    e.fields = {{"nom", "Nom"}, {"prenom", "Prénom"}, {"naissance", "Date de naissance"},
                {"molecule", "Corticoïde inhalé"}, {"pharmacien", "Pharmacien"}};
    e.free_texts = {free_texts()[0], free_texts()[2]};
    e.molecule_choices = {"budésonide (Pulmicort, Novopulmon)",
                          "béclométasone (Qvar, Beclospin)",
                          "fluticasone (Flixotide)",
                          "mométasone (Asmanex)",
                          "ciclésonide (Alvesco)",
                          "salmétérol + fluticasone (Seretide, Salfluair)",
                          "formotérol + budésonide (Symbicort, Duoresp)",
                          "formotérol + béclométasone (Innovair, Formodual)",
                          "vilantérol + fluticasone (Relvar Ellipta)",
                          "formotérol + fluticasone (Flutiform)",
                          "indacatérol + mométasone (Atectura)"};
    e.billing = BillingBinding{.family = "anticoag_asthme"};
    e.out_dir = _outdir("Entretiens asthme", inputs);
    e.footer = "Velmora · Entretien asthme (corticoïdes inhalés)";
    e.prefix = "Entretien_asthme";
    e.done_cat = "ASTHMA_INTERVIEW_DONE";
    e.done_label = "Entretien asthme réalisé";
    e.eval = EvalSpec{
        "act",
        {{"Comprend le mécanisme de sa maladie (inflammation des bronches).", std::nullopt},
         {"Distingue le traitement de FOND du traitement de SECOURS.", std::nullopt},
         {"Utilise correctement son dispositif d'inhalation.", "technique"},
         {"A identifié ses facteurs déclenchants.", "effets_declencheurs"},
         {"Prend son traitement de fond régulièrement.", "observance"}},
        {{"À expliquer — fond vs secours",
          {"Le fond (corticoïde inhalé) se prend tous les jours, même sans symptôme : il prévient les crises.",
           "Le secours (bronchodilatateur bleu) se prend seulement en cas de gêne. En avoir besoin souvent = mal "
           "contrôlé."}}},
    };
    e.theme_order = {"technique", "effets_declencheurs", "observance"};
    e.themes["technique"] = {
        "Technique d'inhalation",
        {{"Technique vérifiée",
          {"Le patient a montré/reproduit le geste correct pour son dispositif.",
           "Se rince la bouche systématiquement après le corticoïde inhalé."},
          {{"À expliquer — pourquoi c'est clé",
            {"Une mauvaise technique = médicament qui n'atteint pas les bronches (traitement inefficace même bien "
             "pris).",
             "Rinçage de bouche = prévient mycose et voix enrouée. Vérifier la technique à chaque renouvellement."}}}}},
        false,
        true,
    };
    e.themes["effets_declencheurs"] = {
        "Effets & facteurs déclenchants",
        {{"Effets & facteurs déclenchants",
          {"Sait gérer les effets locaux (rinçage), sans corticophobie.",
           "A identifié ses facteurs déclenchants et les mesures d'éviction."},
          {{"À expliquer — effets & déclencheurs",
            {"Corticoïde inhalé : ne fait pas grossir, non dangereux aux doses de l'asthme.",
             "Déclencheurs : acariens (aérer, housses), pollens, animaux, tabac (n°1), infections, effort, air "
             "froid."}}}}},
    };
    e.themes["observance"] = observance_theme();
    return e;
}

AccompanimentEntry anticancer_entry(const platform::FolderInputs& inputs)
{
    AccompanimentEntry e;
    e.title = "Entretien anticancéreux oral";
    e.title_pdf = "FICHE ENTRETIEN ANTICANCÉREUX ORAL";
    e.palette = PAL_CANCER;
    e.color = chronic_rgb("anticancer");
    e.fields = {{"nom", "Nom"}, {"prenom", "Prénom"}, {"naissance", "Date de naissance"},
                {"molecule", "Anticancéreux oral"}, {"classe", "Classe (hormono / kinase)"},
                {"prescripteur", "Oncologue"}, {"pharmacien", "Pharmacien"}};
    e.banner = BannerBinding{"molecule", anticancer_molecule_status};
    e.free_texts = {{"conclusions", "Conclusions"},
                    {"alertes", "Effets indésirables signalés"},
                    {"actions", "Conseils délivrés / coordination"},
                    {"echanges", "Échanges avec le service hospitalier"}};
    e.molecule_choices_from_fiches = true;
    e.billing = BillingBinding{.field = "molecule", .family_fn = anticancer_billing_family};
    e.out_dir = _outdir("Entretiens anticancereux", inputs);
    e.footer = "Velmora · Entretien anticancéreux oral (avenant 21)";
    e.prefix = "Entretien_anticancereux";
    e.done_cat = "ORAL_CANCER_INTERVIEW_DONE";
    e.done_label = "Entretien anticancéreux réalisé";
    e.fiche_externe = ExternalSheetBinding{
        "molecule",
        [](std::string_view text, const MoleculeFiches& fiches) { return fiches.anticancer_fiches_omedit(text); },
        "Fiche patient OMéDIT"};
    e.steps[1] = {
        "Entretien 1 — Recueil & schéma de prise",
        {{"Recueil",
          {"Analyse d'interactions de tous les traitements réalisée au préalable (prescripteur contacté si besoin).",
           "Ressenti et connaissances du patient sur son traitement évalués."},
          {}},
         {"Conditions de prise & schéma",
          {"Connaît le moment de prise (à jeun / repas) et le respecte.",
           "Connaît le schéma / les cycles (fenêtres d'arrêt).",
           "Ne coupe/écrase/ouvre pas ; pas d'eau chaude, gazeuse ni pamplemousse."},
          {{"À expliquer — schéma de prise",
            {"Le moment de prise (à jeun/repas) change l'efficacité : respecter la consigne.",
             "Respecter les fenêtres d'arrêt des cycles ; ne jamais écraser/ouvrir."}}}}},
    };
    e.steps[2] = {
        "Entretien 2 — Vie quotidienne & effets indésirables",
        {{"Effets indésirables",
          {"A repéré les effets indésirables attendus de sa classe.",
           "Sait les prévenir / gérer (diarrhée, HTA, syndrome main-pied pour les ITK).",
           "Sait qu'un effet indésirable qui s'installe ou s'aggrave (grade ≥ 2) justifie de contacter l'oncologie."},
          {{"À expliquer — effets indésirables par classe",
            {"Hormonothérapie : bouffées de chaleur, douleurs articulaires ; tamoxifène = risque de phlébite/embolie.",
             "Inhibiteurs de tyrosine kinase : diarrhée (traiter tôt), HTA (surveiller la tension), syndrome "
             "main-pied."}}}},
         {"Interactions",
          {"Évite le pamplemousse (augmente la toxicité).", "Évite le millepertuis (diminue l'efficacité).",
           "Signale tout nouveau médicament ou complément."},
          {{"À expliquer — interactions majeures",
            {"Pamplemousse : éviction totale (l'espacement ne suffit pas). Millepertuis : à proscrire."}}}}},
    };
    e.steps[3] = {
        "Entretien 3 — Observance & coordination",
        {{"Observance",
          {"Prend son traitement de façon régulière (pas d'arrêt sur EI sans avis).",
           "Utilise un moyen d'aide si besoin (pilulier, découpe du blister)."},
          {{"À expliquer — observance",
            {"Ne jamais arrêter seul le traitement, même en cas d'effet indésirable : en parler d'abord.",
             "L'efficacité dépend de la régularité des prises."}}}},
         {"Coordination ville-hôpital & bilan",
          {"Sait qui contacter en cas d'effet indésirable marqué (grade ≥ 2).", "Fiche de liaison officine ↔ hôpital renseignée.",
           "Synthèse de l'année transmise."},
          {{"À expliquer — qui contacter",
            {"En cas d'EI qui s'aggrave, contacter l'oncologie sans attendre le rendez-vous."}}}}},
    };
    return e;
}

} // namespace

std::vector<std::string> AccompanimentEntry::choices(const MoleculeFiches& fiches) const
{
    return molecule_choices_from_fiches ? fiches.anticancer_molecule_choices() : molecule_choices;
}

std::vector<std::string> asthme_device_steps(std::string_view device)
{
    if (device == "spray") {
        return {"Agiter, tenir vertical embout en bas, expirer à fond.",
                "Inspirer LENTEMENT par la bouche EN appuyant en même temps sur la cartouche.",
                "Retenir sa respiration quelques secondes (idéalement ~10 s), puis rincer la bouche.  ⚠ Coordination "
                "main-poumon = erreur n°1."};
    }
    if (device == "chambre") {
        return {"Agiter, emboîter le spray dans la chambre, lèvres sur l'embout.",
                "Appuyer une fois, respirer normalement plusieurs cycles dans la chambre.",
                "Rincer la bouche (corticoïde). Idéal si coordination difficile."};
    }
    if (device == "turbuhaler") {
        return {"Vertical, tourner la molette à droite puis à gauche jusqu'au clic (dose armée).",
                "Expirer à fond HORS de l'appareil, puis inspirer VITE et profondément.",
                "Apnée quelques secondes, rincer la bouche. Ne jamais souffler dedans."};
    }
    if (device == "diskus") {
        return {"Ouvrir, tenir horizontal (embout face à soi), pousser le levier à fond (dose armée).",
                "Expirer à fond HORS de l'appareil, inspirer VITE et profondément.",
                "Apnée quelques secondes, rincer la bouche. Ne jamais souffler dedans."};
    }
    return {};
}

std::string asthme_device_label(std::string_view device)
{
    for (const auto& [key, label] : ASTHME_DEVICE) {
        if (key == device) {
            return std::string(label);
        }
    }
    return {};
}

Rgb chronic_rgb(std::string_view key)
{
    if (key == "avk") {
        return {37, 99, 168};
    }
    if (key == "aod") {
        return {79, 70, 229};
    }
    if (key == "asthme") {
        return {8, 145, 178};
    }
    if (key == "anticancer") {
        return {124, 58, 237};
    }
    throw std::out_of_range("kind without colour");
}

std::string seq_label(int num)
{
    switch (num) {
    case 1:
        return "Entretien 1 — Évaluation";
    case 2:
        return "Entretien 2 — Thématique";
    case 3:
        return "Entretien 3 — Thématique / bilan";
    default:
        throw std::out_of_range("interview number outside 1 to 3");
    }
}

Interviews build_interviews(const platform::FolderInputs& inputs)
{
    return {{"avk", avk_entry(inputs)},
            {"aod", aod_entry(inputs)},
            {"asthme", asthme_entry(inputs)},
            {"anticancer", anticancer_entry(inputs)}};
}

const Interviews& INTERVIEWS()
{
    static const Interviews table = build_interviews(platform::current_folder_inputs());
    return table;
}

const AccompanimentEntry& interview_entry(std::string_view key)
{
    const Interviews& table = INTERVIEWS();
    const auto it = std::find_if(table.begin(), table.end(), [key](const auto& row) { return row.first == key; });
    if (it == table.end()) {
        throw std::out_of_range("not a chronic-care kind");
    }
    return it->second;
}

const PanelPalette& pal_by_key(std::string_view key) { return interview_entry(key).palette; }

} // namespace velmora::entretien

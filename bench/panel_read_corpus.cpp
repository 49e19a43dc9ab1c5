#include "panel_read_corpus.h"

#include <array>
#include <utility>

namespace velmora::bench {

namespace {

struct Names {
    const char* kind;
    std::vector<std::pair<const char*, const char*>> names;
};

// Name and first name per kind; the panel shows them as written here.
const std::vector<Names>& names_by_kind()
{
    static const std::vector<Names> corpus {
        {"capitales",
         {{"MARTIN", "CLAIRE"},
          {"BERNARD", "PAUL"},
          {"DUBOIS", "LUCIE"},
          {"THOMAS", "JULIEN"},
          {"ROBERT", "MARIE"},
          {"PETIT", "NICOLAS"},
          {"DURAND", "SANDRINE"},
          {"MOREAU", "VINCENT"}}},
        {"accents",
         {{"LEFÈVRE", "HÉLÈNE"},
          {"FRANÇAIX", "JÉRÔME"},
          {"BÉRANGER", "GAËLLE"},
          {"GRÉGOIRE", "FRANÇOISE"},
          {"HÉBERT", "ANAÏS"},
          {"MÉNARD", "CÉLINE"},
          {"CHÂTELAIN", "THÉO"},
          {"NOËL", "ZOÉ"}}},
        {"traits d'union",
         {{"MOREAU-DUVAL", "JEAN-PIERRE"},
          {"PETIT-JEAN", "MARIE-CLAIRE"},
          {"GIRARD-ROUX", "ANNE-SOPHIE"},
          {"LAMBERT-FAURE", "JEAN-LUC"},
          {"BLANC-GARNIER", "MARIE-NOËLLE"},
          {"ROUSSEL-MERCIER", "PAUL-HENRI"}}},
        {"apostrophes",
         {{"D'ARTOIS", "LOUISE"},
          {"D'ALMEIDA", "RAFAEL"},
          {"L'HERMITE", "CAMILLE"},
          {"N'DIAYE", "AMINATA"},
          {"O'NEILL", "KEVIN"},
          {"D'AUBIGNÉ", "AGNÈS"}}},
        {"particules",
         {{"DE LA ROCHE", "ÉTIENNE"},
          {"LE GOFF", "YANN"},
          {"DU PONT", "GENEVIÈVE"},
          {"VAN DER BERG", "ANNE"},
          {"DE SAINT-ANDRÉ", "LOUIS"},
          {"LE BRIS", "MAËLLE"}}},
        {"longs",
         {{"CHAMPAGNAC-LAROQUETTE", "MARIE-BERNADETTE"},
          {"DE LA TOUR-D'AUVERGNE", "ALEXANDRE"},
          {"VILLENEUVE-ESCLAPON", "JEAN-BAPTISTE"},
          {"MONTMORENCY-LAVAL", "GUILLEMETTE"}}},
        {"courts", {{"LY", "AN"}, {"HO", "LÉA"}, {"OU", "ÉLI"}, {"ROY", "ZOÉ"}, {"PY", "IVO"}, {"AZ", "NOA"}}},
        {"ligature Œ", {{"CŒURDEROY", "ANNE"}, {"LECŒUR", "PIERRE"}, {"BŒUF", "JOËL"}, {"SACRÉ-CŒUR", "MARC"}}},
        {"casse mixte",
         {{"Dupont", "Claire"}, {"Lefèvre", "Hélène"}, {"de la Roche", "Étienne"}, {"Martin-Leblanc", "Paul"}}},
    };
    return corpus;
}

// The names the noise rows are drawn with: plain capitals, so that a miss is the noise's.
const std::array<std::pair<const char*, const char*>, 4> NOISE_NAMES {
    {{"GARNIER", "MATHIEU"}, {"FAURE", "SYLVIE"}, {"ROUSSEAU", "THIBAULT"}, {"CHEVALIER", "AURÉLIE"}}};

struct NoiseKind {
    const char* kind;
    platform::PanelNoise noise;
};

const std::vector<NoiseKind>& noise_kinds()
{
    static const std::vector<NoiseKind> kinds {
        {"bruit: icônes", {.label_icons = true}},
        {"bruit: flèche", {.field_arrow = true}},
        {"bruit: badge EP", {.badge = true}},
        {"bruit: Non", {.worn_label = true}},
        {"bruit: année à 2 chiffres", {.short_year = true}},
        {"bruit: rang collé", {.glued_rank = true}},
        {"bruit: tout", platform::PanelNoise::all()},
    };
    return kinds;
}

int age_on(const QDate& birth, const QDate& today)
{
    int age = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) {
        --age;
    }
    return age;
}

// A made-up birth date and rank for the n-th case: spread over the years, months and days.
platform::PanelPatient patient(int n, const char* nom, const char* prenom)
{
    return platform::PanelPatient {.nom = nom,
                                   .prenom = prenom,
                                   .birth = QDate(1931 + (n * 13) % 90, 1 + (n * 5) % 12, 1 + (n * 7) % 28),
                                   .rank = 1 + n % 2};
}

PanelReadCase make_case(std::string kind, platform::PanelPatient who, const platform::PanelNoise& noise,
                        const QDate& today)
{
    const int age = age_on(who.birth, today);
    const std::optional<QDate> dob = noise.short_year ? std::nullopt : std::optional<QDate>(who.birth);
    return PanelReadCase {
        .kind = std::move(kind), .patient = std::move(who), .noise = noise, .expected_dob = dob, .expected_age = age};
}

} // namespace

std::vector<PanelReadCase> panel_read_corpus(const QDate& today)
{
    std::vector<PanelReadCase> cases;
    int n = 0;
    for (const Names& kind : names_by_kind()) {
        for (const auto& [nom, prenom] : kind.names) {
            cases.push_back(make_case(kind.kind, patient(n++, nom, prenom), {}, today));
        }
    }
    for (const NoiseKind& noise : noise_kinds()) {
        for (const auto& [nom, prenom] : NOISE_NAMES) {
            cases.push_back(make_case(noise.kind, patient(n++, nom, prenom), noise.noise, today));
        }
    }
    return cases;
}

} // namespace velmora::bench

#include "entretien/interview_spec.h"

#include "entretien/documents_folders.h"
#include "entretien/femme_enceinte_tables.h"
#include "entretien/fiche_femme_enceinte.h"
#include "entretien/fiche_opioides.h"
#include "entretien/interview_constants.h"

namespace velmora::entretien {

namespace interview_spec_detail {

template <class Table>
std::vector<SpecChamp> champs(const Table& table)
{
    std::vector<SpecChamp> out;
    for (const Champ& row : table) {
        out.push_back({std::string(row.key), std::string(row.label)});
    }
    return out;
}

template <class Lines>
std::vector<std::string> textes(const Lines& lines)
{
    return {lines.begin(), lines.end()};
}

template <class Table>
std::vector<SpecGroupe> groupes(const Table& table)
{
    std::vector<SpecGroupe> out;
    for (const BlocTextes& bloc : table) {
        out.push_back({std::string(bloc.titre), textes(bloc.lignes)});
    }
    return out;
}

// The text cut at every line break.
std::vector<std::string> lignes(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    out.emplace_back(text.substr(start));
    return out;
}

std::string texte(const ChampsFiche& textes, std::string_view key)
{
    return champ(textes, key);
}

std::filesystem::path opioid_sheet(const FicheEntretien& data, const std::filesystem::path& out_dir)
{
    FicheOpioides fiche{.champs = data.champs,
                        .date = data.date,
                        .scored = data.scored.value_or(PomiAnswers{}),
                        .checklists = data.checklists,
                        .conclusions = texte(data.textes, "conclusions"),
                        .alertes = texte(data.textes, "alertes"),
                        .actions = texte(data.textes, "actions")};
    return build_entretien_pdf(fiche, out_dir);
}

std::filesystem::path pregnancy_sheet(const FicheEntretien& data, const std::filesystem::path& out_dir)
{
    FicheFemmeEnceinte fiche{.champs = data.champs,
                             .date = data.date,
                             .vaccine_status = data.vaccine_status.value_or(std::nullopt),
                             .checklists = data.checklists,
                             .conclusions = texte(data.textes, "conclusions"),
                             .alertes = texte(data.textes, "alertes"),
                             .actions = texte(data.textes, "actions")};
    return build_femme_enceinte_pdf(fiche, out_dir);
}

} // namespace interview_spec_detail

InterviewSpec _opioid_spec(const std::optional<std::filesystem::path>& out_dir, const platform::FolderInputs& inputs)
{
    namespace d = interview_spec_detail;
    return {.key = "opioides",
            .title = "Entretien opioïdes",
            .palette = TEAL,
            .fields = d::champs(PATIENT_FIELDS),
            .checklists = {{"Règles de bon usage abordées", d::textes(BON_USAGE_RULES)}},
            .info_blocks = {{"Points de vigilance", d::lignes(OPIOID_INFO_TEXT)}},
            .free_texts = d::champs(OPIOID_FREE_TEXTS),
            .pdf_builder = &d::opioid_sheet,
            .out_dir = out_dir && !out_dir->empty() ? *out_dir : default_output_dir(inputs),
            .done_category = std::string(INTERVIEW_DONE_CATEGORY),
            .done_label = std::string(INTERVIEW_DONE_LABEL),
            .scored = ScoredQuestionnaire{.questions = d::textes(POMI_QUESTIONS),
                                          .threshold = POMI_THRESHOLD,
                                          .label = "POMI",
                                          .alert_full = std::string(MSS_ALERT),
                                          .alert_target = "alertes",
                                          .molecule_field = "molecule",
                                          .source = std::string(POMI_SOURCE)},
            .dynamic_banner = std::nullopt};
}

InterviewSpec _femme_enceinte_spec(const std::optional<std::filesystem::path>& out_dir,
                                   const platform::FolderInputs& inputs)
{
    namespace d = interview_spec_detail;
    return {.key = "femme_enceinte",
            .title = "Entretien femme enceinte",
            .palette = ROSE,
            .fields = d::champs(FE_FIELDS),
            .checklists = d::groupes(FE_CHECKLISTS),
            .info_blocks = d::groupes(FE_INFO_BLOCKS),
            .free_texts = d::champs(FE_FREE_TEXTS),
            .pdf_builder = &d::pregnancy_sheet,
            .out_dir = out_dir && !out_dir->empty() ? *out_dir : default_output_dir_fe(inputs),
            .done_category = std::string(INTERVIEW_DONE_CATEGORY_FE),
            .done_label = std::string(INTERVIEW_DONE_LABEL_FE),
            .scored = std::nullopt,
            .dynamic_banner = DynamicBanner{.watch_field = "terme", .compute = [](std::string_view terme) {
                                                return coqueluche_vaccination_status(terme);
                                            }}};
}

} // namespace velmora::entretien
